#include "services.h"

#include <QUrl>
#include <SQLiteCpp/Exception.h>
#include <qcorofuture.h>
#include <stdexcept>
#include <tamarel/build_config.h>

#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "errors.h"
#include "platform/platform.h"
#include "ui/kit/format.h"

namespace tamarel {

namespace {

Services* gInstance = nullptr;

bool esUno(const std::optional<std::string>& valor) {
    return valor && *valor == "1";
}

} // namespace

Services::~Services() = default;

QCoro::Task<std::unique_ptr<Services>> Services::build(Config config) {
    // The session's token goes to this address: never in the clear to another machine.
    const QString origen = config.baseUrl.isEmpty() ? QString::fromUtf8(build::kBaseUrl) : config.baseUrl;
    if (!platform::serverAddressAllowed(QUrl(origen)))
        throw FalloDeInicio(("Esta versión de Tamarel no puede conectarse a " + origen +
                             ": el servidor debe usar una dirección segura (https). Instale la versión "
                             "de Tamarel de su negocio o comuníquese con soporte técnico.")
                                .toStdString());
    std::unique_ptr<LocalDb> db = co_await LocalDb::open(config.dbFolder);
    try {
        auto api = std::make_unique<ApiClient>(config.storage, config.baseUrl);
        auto sync = std::make_unique<SyncService>(*db, *api);
        auto repo = std::make_unique<Repository>(*db);

        std::unique_ptr<Services> s(new Services);
        s->db = std::move(db);
        s->api = std::move(api);
        s->sync = std::move(sync);
        s->repo = std::move(repo);

        s->usuario = co_await s->api->currentUser();

        // The three settings in one visit to the store's thread, read in the order they are named.
        struct Ajustes {
            std::optional<std::string> tema, miles, trabajaSolo;
        };
        auto lectura = s->db->run([](SQLite::Database& d) {
            Ajustes a;
            a.tema = LocalDb::getMetaIn(d, "tema");
            a.miles = LocalDb::getMetaIn(d, "miles");
            a.trabajaSolo = LocalDb::getMetaIn(d, "trabaja_solo");
            return a;
        });
        const Ajustes ajustes = co_await LocalDb::take(std::move(lectura));
        s->tema.set(themeModeFromName(ajustes.tema ? QString::fromStdString(*ajustes.tema) : QString()));
        const bool enMiles = esUno(ajustes.miles);
        valoresEnMiles = enMiles;
        s->miles.set(enMiles);
        s->trabajaSolo.set(esUno(ajustes.trabajaSolo));

        // The pull stores "trabaja_solo" itself; this only tells the listeners.
        Services* self = s.get();
        s->sync->onTrabajaSolo = [self](bool valor) { self->trabajaSolo.set(valor); };

        co_await s->sync->refreshCounts();
        co_return s;
    } catch (const SQLite::Exception& e) {
        // A store whose first pages are whole opens, and may still be damaged where these reads go.
        throw LocalStoreException(LocalDb::whyUnreadable(e));
    }
}

QCoro::Task<Services*> Services::init(Config config) {
    std::unique_ptr<Services> s = co_await build(std::move(config));
    gInstance = s.release();
    co_return gInstance;
}

Services* Services::instance() {
    return gInstance;
}

bool Services::esTelefono() {
    static const bool telefono = [] {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
        return true;
#else
        return false;
#endif
    }();
    return telefono;
}

bool Services::enLaCalle(const SessionUser& usuario) {
    return usuario.esCobrador() || esTelefono();
}

QCoro::Task<bool> Services::cerrarSesion(bool borrarDatos) {
    const bool wipe = borrarDatos || api->accountDeleted;
    sync->stopPeriodic();
    try {
        co_await api->logout();
    } catch (...) {
        // The session is forgotten as far as it can be; the wipe and the notices must still happen.
    }
    if (wipe) {
        // A pull still in flight would write the old session's rows into the wiped store.
        if (sync->running()) {
            try {
                co_await sync->sync();
            } catch (...) {
                // Its counts are refreshed again below.
            }
        }
        co_await db->clearAll();
    }
    api->accountDeleted = false;
    usuario.reset();
    co_await sync->refreshCounts();
    co_return wipe;
}

QCoro::Task<> Services::guardarModo(bool valor) {
    trabajaSolo.set(valor);
    co_await db->setMeta("trabaja_solo", valor ? "1" : "0");
}

QCoro::Task<> Services::cambiarMiles(bool enMiles) {
    valoresEnMiles = enMiles;
    miles.set(enMiles);
    co_await db->setMeta("miles", enMiles ? "1" : "0");
    if (reconstruirApp)
        reconstruirApp();
}

QCoro::Task<> Services::cambiarTema(ThemeMode modo) {
    tema.set(modo);
    co_await db->setMeta("tema", themeModeName(modo).toStdString());
}

} // namespace tamarel
