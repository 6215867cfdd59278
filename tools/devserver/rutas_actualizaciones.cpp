#include <tamarel/build_config.h>

#include "rutas.h"

// The update manifest: the demo business publishes the version that is running, so a program
// started against it reads itself up to date and downloads nothing.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// The digest of an empty file: there is nothing to fetch, the published version being the
// running one.
constexpr const char kSinArchivo[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

} // namespace

Json manifiestoDemo() {
    // A manifest publishes a version without its build part ("1.2.22+25" is "1.2.22").
    std::string version = build::kVersion;
    version = version.substr(0, version.find('+'));
    Json windows = Json::object();
    windows["version"] = version;
    windows["url"] = "https://localhost/actualizaciones/Tamarel-" + version + ".exe";
    windows["sha256"] = kSinArchivo;
    Json manifiesto = Json::object();
    manifiesto["windows"] = std::move(windows);
    return manifiesto;
}

void rutasActualizaciones(Contexto& c) {
    // Read by the updater's own client, which signs in nowhere.
    c.server.route(
        "GET", "/version.json", [](const Request&) { return Response::json(manifiestoDemo()); },
        test::Auth::none);
}

} // namespace tamarel::devserver
