#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>
#include <string>

#include "data/api/api_client.h"
#include "ui/kit/theme.h"

namespace tamarel {

class LocalDb;
class Repository;
class SyncService;

// Base of the settings notifiers, so that listeners connect to one signal type.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// Holds one value and notifies its listeners, synchronously, when the value changes.
template <typename T> class ValueNotifier : public Notifier {
public:
    explicit ValueNotifier(T initial) : _value(std::move(initial)) {}
    const T& value() const { return _value; }
    void set(T value) {
        if (value == _value)
            return;
        _value = std::move(value);
        emit changed();
    }

private:
    T _value;
};

// The start cannot go on; its Spanish message says why and what the user can do.
class FalloDeInicio : public std::runtime_error {
public:
    explicit FalloDeInicio(const std::string& message) : std::runtime_error(message) {}
};

// The one process-wide registry: the store, the REST client, the sync service, the repository, the
// signed-in user and the four settings notifiers. Built once by init() and never torn down.
class Services {
public:
    // Where the parts of the registry live; the defaults are those of the program.
    struct Config {
        QString dbFolder;                                 // empty: the application-support folder
        QString baseUrl;                                  // empty: the server of the build
        std::shared_ptr<platform::SecureStorage> storage; // null: the platform's secure storage
    };

    // Builds the registry in the documented order and publishes it as instance().
    static QCoro::Task<Services*> init(Config config = {});
    // Builds a registry without publishing it (tests build several in one process).
    static QCoro::Task<std::unique_ptr<Services>> build(Config config);
    // Null until init() finished.
    static Services* instance();

    // The program runs on a phone; false on the desktop.
    static bool esTelefono();
    // The session works in the collector workspace.
    static bool enLaCalle(const SessionUser& usuario);

    // Signs out; wipes the local data when asked or when the account was deleted. Gives whether it
    // wiped. Waits for a sync run in flight so that an old pull cannot write into a wiped store.
    QCoro::Task<bool> cerrarSesion(bool borrarDatos = false);
    QCoro::Task<> guardarModo(bool trabajaSolo);
    QCoro::Task<> cambiarMiles(bool enMiles);
    QCoro::Task<> cambiarTema(ThemeMode modo);

    ~Services();

    std::unique_ptr<LocalDb> db;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<Repository> repo;
    std::optional<SessionUser> usuario;
    ValueNotifier<ThemeMode> tema{ThemeMode::Light};
    ValueNotifier<bool> miles{false};
    ValueNotifier<int> pedidosTutorial{0};
    ValueNotifier<bool> trabajaSolo{false};

    // Rebuilds every open screen so that it re-reads the thousands flag; set by the root view.
    std::function<void()> reconstruirApp;

private:
    Services() = default;
};

} // namespace tamarel
