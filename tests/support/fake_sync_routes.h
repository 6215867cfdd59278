#pragma once

#include <mutex>
#include <string>

#include "servidor_local/servidor_local.h"

// The sync routes of the fake server: GET /sync answers the reply set here (the same one for every
// cursor until changed), GET /caja the collector's day. The push routes are the server's own.
namespace tamarel::test {

class FakeSyncRoutes {
public:
    explicit FakeSyncRoutes(FakeServer& server);

    void setPull(Json reply);
    void setCaja(Json caja);
    // The "desde" of every pull, in order, as sent (undecoded).
    std::vector<std::string> cursors() const;

private:
    FakeServer& _server;
    mutable std::mutex _mutex;
    Json _pull = Json::object();
    Json _caja = Json::object();
};

// GET /version.json without a session, answering `manifest`.
void serveManifest(FakeServer& server, Json manifest);
// GET `path` without a session, answering `bytes` as an octet stream.
void serveFile(FakeServer& server, const std::string& path, std::string bytes);

} // namespace tamarel::test
