/*
 * Gives each gallery picture a fresh demo business on its own fake server, and signs the one
 * Services registry in as that business's owner. The first call creates the registry with a
 * temporary database folder and in-memory storage; later calls keep it and only swap in a new API
 * client, parking the old one. Businesses and old clients sit in heap vectors that are never
 * freed, so they last to the end of the run.
 */
#include "gallery_dueno.h"

#include <QTemporaryDir>
#include <memory>
#include <qcorotask.h>
#include <vector>

#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "ui/kit/hoy.h"

namespace tamarel::gallery {

namespace {

struct Demo {
    test::FakeServer server;
    std::shared_ptr<devserver::Negocio> negocio;
    QTemporaryDir dir;
};

std::vector<std::unique_ptr<Demo>>& demos() {
    static auto* d = new std::vector<std::unique_ptr<Demo>>;
    return *d;
}
std::vector<std::unique_ptr<ApiClient>>& clientesViejos() {
    static auto* v = new std::vector<std::unique_ptr<ApiClient>>;
    return *v;
}

} // namespace

devserver::Negocio& comoDueno(std::function<void(devserver::Negocio&)> preparar, bool solo) {
    auto n = std::make_unique<Demo>();
    devserver::NegocioOptions options;
    options.hoy = isoDeFecha(hoyBogota()).toStdString();
    n->negocio = devserver::abrirNegocio(n->server, options);
    if (preparar)
        preparar(*n->negocio);
    // Set after preparar runs, so the flag passed here wins over anything preparar sets.
    n->negocio->trabajaSolo = solo;
    Services* s = Services::instance();
    if (!s) {
        Services::Config config;
        config.dbFolder = n->dir.path();
        config.baseUrl = n->server.baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        s = QCoro::waitFor(Services::init(config));
    } else {
        // Earlier pages may still have replies in flight on the old client.
        clientesViejos().push_back(std::move(s->api));
        s->api = std::make_unique<ApiClient>(std::make_shared<platform::MemorySecureStorage>(),
                                             n->server.baseUrlQ());
    }
    s->usuario = QCoro::waitFor(s->api->login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
    s->trabajaSolo.set(solo);
    demos().push_back(std::move(n));
    return *demos().back()->negocio;
}

// Needs at least one earlier comoDueno: back() on an empty vector is undefined.
test::FakeServer& servidorDueno() {
    return demos().back()->server;
}

} // namespace tamarel::gallery
