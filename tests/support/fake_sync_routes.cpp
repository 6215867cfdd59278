/*
 * Serves GET /sync and GET /caja from replies the test sets, each read and replaced under one
 * mutex. It reads the pull cursors back from the server's request log. Free helpers add routes
 * that need no session, one for an update manifest and one for raw files.
 */
#include "support/fake_sync_routes.h"

#include <regex>

namespace tamarel::test {

FakeSyncRoutes::FakeSyncRoutes(FakeServer& server) : _server(server) {
    _server.route("GET", "/sync", [this](const Request&) {
        std::lock_guard lock(_mutex);
        return Response::json(_pull);
    });
    _server.route("GET", "/caja", [this](const Request&) {
        std::lock_guard lock(_mutex);
        return Response::json(_caja);
    });
}

void FakeSyncRoutes::setPull(Json reply) {
    std::lock_guard lock(_mutex);
    _pull = std::move(reply);
}

void FakeSyncRoutes::setCaja(Json caja) {
    std::lock_guard lock(_mutex);
    _caja = std::move(caja);
}

std::vector<std::string> FakeSyncRoutes::cursors() const {
    std::vector<std::string> r;
    // A pull without desde yields an empty entry, so index i still matches the i-th pull. For
    // example, the query "x=1&desde=abc" gives "abc".
    static const std::regex kDesde("(?:^|&)desde=([^&]*)");
    for (const RecordedRequest& req : _server.requests("GET", "/sync")) {
        std::smatch m;
        r.push_back(std::regex_search(req.query, m, kDesde) ? m[1].str() : std::string());
    }
    return r;
}

void serveManifest(FakeServer& server, Json manifest) {
    server.route(
        "GET", "/version.json", [manifest](const Request&) { return Response::json(manifest); }, Auth::none);
}

void serveFile(FakeServer& server, const std::string& path, std::string bytes) {
    server.route(
        "GET", std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"),
        [bytes](const Request&) {
            Response r;
            r.body = bytes;
            r.contentType = "application/octet-stream";
            return r;
        },
        Auth::none);
}

} // namespace tamarel::test
