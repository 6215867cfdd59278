// A 10 MB client list read through the REST client from the fake server on loopback, while a timer
// on the interface thread ticks every millisecond: the longest gap between two ticks is how long
// the window could not paint. Beside it, the same body parsed on the interface thread, as a reply
// was read before. The goal is a stall of at most two frames.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/api/api_client.h"
#include "data/api/reply_decoding.h"
#include "mediana.h"
#include "platform/secure_storage_memory.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"

using namespace tamarel;

namespace {

constexpr std::size_t kBytes = 10'000'000;
constexpr int kRondas = 5; // measured, after one warm-up round
constexpr double kDosCuadros = 2 * 1000.0 / 60;

std::string listaDeClientes() {
    std::string s = "[";
    for (int i = 0; s.size() < kBytes; ++i) {
        if (i > 0)
            s += ',';
        s += R"({"id":"c-)" + std::to_string(i) + R"(","nombre":"Cliente )" + std::to_string(i) +
             R"( Pérez Gómez","documento":")" + std::to_string(10000000 + i) +
             R"(","telefono":"3001234567","direccion":"Calle 10 # 20-30","barrio":"Centro",)"
             R"("ruta_id":"r-1","activo":true,"version":3})";
    }
    return s + "]";
}

// The longest gap, in milliseconds, between ticks of a 1 ms timer while `tarea` runs.
template <class Tarea> double pausaMasLarga(Tarea tarea) {
    QElapsedTimer reloj;
    reloj.start();
    qint64 ultimo = 0;
    qint64 mayor = 0;
    QTimer tic;
    tic.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tic, &QTimer::timeout, [&] {
        const qint64 ahora = reloj.nsecsElapsed();
        mayor = std::max(mayor, ahora - ultimo);
        ultimo = ahora;
    });
    tic.start(1);
    ultimo = reloj.nsecsElapsed();
    tarea();
    tic.stop();
    mayor = std::max(mayor, reloj.nsecsElapsed() - ultimo);
    return static_cast<double>(mayor) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string cuerpo = listaDeClientes();
    test::FakeServer server;
    server.addUser({"u-1", "n-1", "dueno", "dueno", "clave"});
    server.route("GET", "/clientes", [&cuerpo](const test::Request&) {
        test::Response r;
        r.body = cuerpo;
        return r;
    });
    ApiClient api(std::make_shared<platform::MemorySecureStorage>(), server.baseUrlQ());
    test::runTask(api.login(QStringLiteral("dueno"), QStringLiteral("clave")));

    const QByteArray bytes = QByteArray::fromStdString(cuerpo);
    std::vector<double> cliente;
    std::vector<double> enLaInterfaz;
    for (int ronda = 0; ronda <= kRondas; ++ronda) {
        std::size_t filas = 0;
        // The list outlives the measure: letting it go is the work of the page that read it.
        std::vector<Json> leidos;
        const double c =
            pausaMasLarga([&] { leidos = test::runTask(api.getList(QStringLiteral("/clientes"))); });
        filas = leidos.size();
        const double i =
            pausaMasLarga([&] { filas = api::decodeReply(bytes, "application/json").json.size(); });
        std::printf("round %d%s: %zu rows, longest stall %.1f ms through the client, %.1f ms parsing on the "
                    "interface thread\n",
                    ronda, ronda == 0 ? " (warm-up)" : "", filas, c, i);
        if (ronda > 0) {
            cliente.push_back(c);
            enLaInterfaz.push_back(i);
        }
    }
    const double mCliente = bench::mediana(cliente);
    std::printf("a %.0f MB reply: median longest stall %.1f ms through the client, %.1f ms parsed on the "
                "interface thread\n",
                static_cast<double>(bytes.size()) / 1e6, mCliente, bench::mediana(enLaInterfaz));
    std::printf("bench_respuesta_grande: ratio %.2fx (goal <= 1.0x, two frames of %.1f ms)\n",
                mCliente / kDosCuadros, kDosCuadros);
    return 0;
}
