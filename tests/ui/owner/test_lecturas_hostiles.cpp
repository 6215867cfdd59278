#include <QLabel>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <regex>

#include "camino_fixture.h"
#include "ui/kit/async_view.h"
#include "ui/kit/format.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/widgets.h"
#include "ui/owner/acciones_gasto.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/equipo_screen.h"
#include "ui/owner/exportar_section.h"
#include "ui/owner/metricas_screen.h"
#include "ui/textos_mostrados.h"

// The owner screens read the server's records by key, defensively. Whatever a reply holds (values
// nested deep, huge, of another type, out of range, invalid UTF-8, keys missing), a screen shows
// what it can, bounds the texts it shows, never speaks a library's words and never crashes. Each
// screen is opened over the demo business, then again over seeded variations of the replies it read.
namespace tamarel::test {
namespace {

// Stands for invalid UTF-8 in a text; written into the reply's bytes as they go out.
const std::string kMarcaInvalida = "\x01invalido\x01";
const std::string kBytesInvalidos = "\xff\xfe\xc3(";

class Generador {
public:
    explicit Generador(std::uint32_t semilla) : _azar(semilla) {}

    int bajo(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_azar); }

    Json hostil() {
        switch (bajo(14)) {
        case 0:
            return std::string(300'000, 'M');
        case 1: {
            Json hondo = Json::array();
            for (int i = 0; i < 40; ++i)
                hondo = Json::array({hondo});
            return hondo;
        }
        case 2:
            return std::numeric_limits<std::int64_t>::min();
        case 3:
            return std::numeric_limits<std::int64_t>::max();
        case 4:
            return std::numeric_limits<std::uint64_t>::max();
        case 5:
            return 1e300;
        case 6:
            return 5000.0;
        case 7:
            return 0.5;
        case 8:
            return "2026-02-30";
        case 9:
            return "Nombre " + kMarcaInvalida;
        case 10:
            return nullptr;
        case 11:
            return true;
        case 12:
            return Json::object({{"a", Json::array({1, "b"})}});
        default:
            return -1;
        }
    }

    // `valor` with about one value in `cada` replaced, a key dropped now and then.
    Json variar(const Json& valor, int cada) {
        if (bajo(cada) == 0)
            return hostil();
        if (valor.is_object()) {
            Json out = Json::object();
            for (auto it = valor.begin(); it != valor.end(); ++it)
                if (bajo(cada * 2) != 0)
                    out[it.key()] = variar(it.value(), cada);
            return out;
        }
        if (valor.is_array()) {
            Json out = Json::array();
            for (const Json& v : valor)
                out.push_back(variar(v, cada));
            return out;
        }
        return valor;
    }

private:
    std::mt19937 _azar;
};

std::string conBytesInvalidos(std::string texto) {
    for (std::size_t at = texto.find(kMarcaInvalida); at != std::string::npos;
         at = texto.find(kMarcaInvalida, at))
        texto.replace(at, kMarcaInvalida.size(), kBytesInvalidos);
    return texto;
}

struct Pantalla {
    const char* nombre;
    std::function<Screen*(const Json& cliente, const QString& creditoId)> crear;
};

class LecturasHostiles : public CaminoTest {
protected:
    void SetUp() override {
        CaminoTest::SetUp();
        s->usuario = test::runTask(s->api->login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
        // The demo business has no owner's closing: one with a long note, for capital to read.
        Json cierre = Json::object();
        cierre["id"] = "cierre-nota-larga";
        cierre["efectivo"] = 0;
        cierre["enCuentas"] = 0;
        cierre["nota"] = std::string(2'000'000, 'N');
        test::runTask(s->api->post(QStringLiteral("/capital/cierres"), cierre));
        const std::vector<Json> clientes = test::runTask(s->api->getList(QStringLiteral("/clientes")));
        ASSERT_FALSE(clientes.empty());
        cliente = clientes.front();
        for (const Json& c : clientes) {
            const std::vector<Json> creditos =
                test::runTask(s->api->getList(QStringLiteral("/creditos?clienteId=%1")
                                                  .arg(QString::fromStdString(c["id"].get<std::string>()))));
            for (const Json& k : creditos)
                if (k.contains("id") && k["id"].is_string()) {
                    creditoId = QString::fromStdString(k["id"].get<std::string>());
                    cliente = c;
                    break;
                }
            if (!creditoId.isEmpty())
                break;
        }
    }

    // Opens `screen` and waits until none of its loaders is loading any more.
    void abrir(Screen* screen) {
        nav->resetTo(screen);
        QPointer<Screen> vivo(screen);
        const auto cargando = [vivo] {
            if (!vivo)
                return false;
            for (AsyncViewBase* v : vivo->findChildren<AsyncViewBase*>())
                if (v->isVisible() && v->estado() == AsyncViewBase::Estado::Cargando)
                    return true;
            return false;
        };
        // A load that ends may start the next one (a card, a second read): it settles twice in a row.
        for (int quieto = 0; quieto < 2;) {
            ASSERT_TRUE(esperarQue([&] { return !cargando(); }, 30000)) << "a loader never ended";
            QTest::qWait(20);
            quieto = cargando() ? 0 : quieto + 1;
        }
    }

    // The texts of every widget in the window that shows text, with where they are.
    void revisarTextos(const std::string& caso) { revisarTextosMostrados(ventana.get(), caso); }

    Json cliente;
    QString creditoId;
};

TEST_F(LecturasHostiles, CadaPantallaMuestraLoQuePuedeSinCaerseNiCongelarse) {
    const std::vector<Pantalla> pantallas{
        {"clientes", [](const Json&, const QString&) { return new ClientesScreen; }},
        {"detalle de cliente", [](const Json& c, const QString&) { return new ClienteDetalleScreen(c); }},
        {"credito", [](const Json&, const QString& id) { return new CreditoAdminScreen(id); }},
        {"metricas", [](const Json&, const QString&) { return new MetricasScreen; }},
        {"capital", [](const Json&, const QString&) { return new CapitalScreen; }},
        {"caja", [](const Json&, const QString&) { return new CajaScreen; }},
        {"equipo", [](const Json&, const QString&) { return new EquipoScreen; }},
    };
    ASSERT_FALSE(creditoId.isEmpty());
    constexpr int kVueltas = 6;
    for (std::size_t i = 0; i < pantallas.size(); ++i) {
        const Pantalla& p = pantallas[i];
        // What the screen reads from the demo business, fetched again whole for each path.
        server.clearRequests();
        abrir(p.crear(cliente, creditoId));
        std::map<std::string, Json> leidas;
        for (const RecordedRequest& r : server.requests())
            if (r.method == "GET" && !leidas.contains(r.target)) {
                const QByteArray bytes = test::runTask(s->api->getBytes(QString::fromStdString(r.target)));
                leidas[r.target] = Json::parse(bytes.toStdString(), nullptr, false);
            }
        ASSERT_FALSE(leidas.empty()) << p.nombre;

        auto respuestas = std::make_shared<std::map<std::string, std::string>>();
        for (const auto& [target, original] : leidas) {
            const std::string ruta = target.substr(0, target.find('?'));
            server.route("GET", std::regex_replace(ruta, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"),
                         [respuestas, ruta](const Request&) {
                             Response r;
                             r.body = respuestas->at(ruta);
                             return r;
                         });
        }
        for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
            Generador g(static_cast<std::uint32_t>(1000 * i + vuelta));
            for (const auto& [target, original] : leidas)
                (*respuestas)[target.substr(0, target.find('?'))] = conBytesInvalidos(
                    g.variar(original, 3 + vuelta % 4).dump(-1, ' ', false, Json::error_handler_t::replace));
            const std::string caso = std::string(p.nombre) + ", round " + std::to_string(vuelta);
            std::cerr << caso << std::endl; // where a crash happened
            Json registro = g.variar(cliente, 3);
            abrir(p.crear(registro, creditoId));
            revisarTextos(caso);
        }
    }
}

// A name of a thousand letters with no space, and the client's other texts as long, break where a
// line ends: no label of the client's page, the credit's or the team's is wider than the page.
TEST_F(LecturasHostiles, UnNombreSinEspaciosNoEnsanchaLasPaginas) {
    const std::string nombre(1000, 'A');
    {
        std::lock_guard llave(negocio->mutex);
        for (devserver::Tabla* tabla : {&negocio->clientes, &negocio->usuarios, &negocio->rutas})
            for (auto& fila : tabla->filas())
                fila.row["nombre"] = nombre;
        for (auto& fila : negocio->clientes.filas())
            for (const char* clave : {"documento", "telefono", "direccion", "barrio", "notas"})
                fila.row[clave] = nombre;
    }
    for (const char* clave : {"nombre", "documento", "telefono", "direccion", "barrio", "notas"})
        cliente[clave] = nombre;
    ventana->resize(800, ventana->height());
    const std::vector<Pantalla> pantallas{
        {"detalle de cliente", [](const Json& c, const QString&) { return new ClienteDetalleScreen(c); }},
        {"credito", [](const Json&, const QString& id) { return new CreditoAdminScreen(id); }},
        {"equipo", [](const Json&, const QString&) { return new EquipoScreen; }},
    };
    for (const Pantalla& p : pantallas) {
        abrir(p.crear(cliente, creditoId));
        vueltas();
        revisarAnchosMostrados(ventana.get(), p.nombre);
    }
}

// What no screen reads in the loop above: the dialogs that name a record, the import preview, the
// snack bars and the loaders' error pages, each given a text far past the bound.
TEST_F(LecturasHostiles, DialogosAvisosYErroresMuestranLosTextosAcotados) {
    const std::string largo(300'000, 'M');
    Json ruta = Json::object();
    ruta["nombre"] = largo;
    ruta = test::runTask(s->api->post(QStringLiteral("/rutas"), ruta));
    Json persona = Json::object();
    persona["id"] = "u-largo";
    persona["nombre"] = largo;
    persona["usuario"] = largo;
    Json movimiento = Json::object();
    movimiento["id"] = "m-largo";
    movimiento["tipo"] = "prestamo";
    movimiento["nota"] = largo;
    movimiento["monto"] = 5000;
    Json vista = Json::object();
    vista["clientes"] = 1;
    vista["rutasNuevas"] = Json::array({largo, largo});
    Json fila = Json::object();
    fila["fila"] = 2;
    fila["accion"] = "error";
    fila["nombre"] = largo;
    fila["motivo"] = largo;
    vista["filas"] = Json::array({fila});
    Json gasto = Json::object();
    gasto["id"] = "g-largo";
    gasto["categoria"] = "Gasolina";
    gasto["monto"] = 12000;
    gasto["fecha"] = "2026-03-09";
    gasto["nota"] = largo;
    gasto["anulado_en"] = nullptr;
    server.script("GET", "/gastos/g-largo", ScriptedReply::json(gasto));

    auto* equipo = new EquipoScreen;
    auto* capital = new CapitalScreen;
    struct Caso {
        const char* nombre;
        Screen* pantalla;
        std::function<QCoro::Task<>()> abrirDialogo;
        const char* paso = nullptr; // the row of the sheet that opens first which opens the dialog
    };
    const std::vector<Caso> casos{
        {"renombrar ruta", equipo, [=] { return equipo->renombrar(ruta); }},
        {"desactivar ruta", equipo, [=] { return equipo->desactivarRuta(ruta); }},
        {"eliminar ruta", equipo, [=] { return equipo->eliminarRuta(ruta); }},
        {"nuevo cobrador", equipo, [=] { return equipo->nuevoCobrador(); }},
        {"editar cobrador", equipo, [=] { return equipo->editar(persona); }},
        {"pagar sueldo", capital, [=] { return capital->pagarSueldo(persona); }},
        {"eliminar movimiento", capital, [=] { return capital->eliminar(movimiento); }},
        {"vista de la importacion", capital,
         [=]() -> QCoro::Task<> { co_await ExportarSection::confirmarImportacion(capital, vista); }},
        {"editar gasto", capital,
         [=]() -> QCoro::Task<> { co_await accionesGasto(capital, QStringLiteral("g-largo")); }, "editar"},
    };
    for (Screen* p : {static_cast<Screen*>(equipo), static_cast<Screen*>(capital)}) {
        abrir(p);
        for (const Caso& c : casos) {
            if (c.pantalla != p)
                continue;
            ejecutar(p, c.abrirDialogo());
            const auto abierto = [this]() -> ModalPanel* {
                for (ModalPanel* m : ventana->findChildren<ModalPanel*>())
                    if (m->isVisible())
                        return m;
                return nullptr;
            };
            ASSERT_TRUE(esperarQue([&] { return abierto() != nullptr; })) << c.nombre;
            if (c.paso) {
                QPointer<ModalPanel> hoja = abierto();
                auto* fila = hoja->findChild<ListRow*>(QString::fromLatin1(c.paso));
                ASSERT_TRUE(fila) << c.nombre;
                emit fila->clicked();
                ASSERT_TRUE(esperarQue([&] { return abierto() && abierto() != hoja; })) << c.nombre;
            }
            vueltas();
            revisarTextos(c.nombre);
            bool nombrado = false;
            for (QWidget* w : abierto()->findChildren<QWidget*>())
                nombrado = nombrado || textoMostrado(w).contains(QStringLiteral("MMMM\u2026"));
            EXPECT_TRUE(nombrado) << c.nombre;
            for (ModalPanel* panel : ventana->findChildren<ModalPanel*>())
                panel->dismiss();
            ASSERT_TRUE(esperarQue([this] { return ventana->findChildren<ModalPanel*>().isEmpty(); }));
        }
    }

    // A refusal of megabytes, in a snack bar and on a loader's error page.
    const std::string mensaje(8 << 20, 'M');
    showError(nav->top(), ApiException(400, "rechazo", mensaje));
    ASSERT_TRUE(
        esperarQue([this] { return ventana->findChild<QLabel*>(QStringLiteral("snackText")) != nullptr; }));
    EXPECT_TRUE(ventana->findChild<QLabel*>(QStringLiteral("snackText"))->text().endsWith(QChar(0x2026)));
    revisarTextos("aviso");
    server.script("GET", "/clientes", ScriptedReply::error(500, "caido", mensaje));
    nav->resetTo(new ClientesScreen);
    ASSERT_TRUE(esperarQue([this] {
        auto* error = ventana->findChild<QLabel*>(QStringLiteral("asyncError"));
        return error && error->isVisible();
    }));
    EXPECT_TRUE(ventana->findChild<QLabel*>(QStringLiteral("asyncError"))->text().endsWith(QChar(0x2026)));
    revisarTextos("error de carga");
}

} // namespace
} // namespace tamarel::test
