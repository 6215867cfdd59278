#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A stand-in for the business's REST server on this machine, which the demo business runs on and the
// tests script (as their fake server): cpp-httplib on 127.0.0.1, on its own thread. It records every
// request, answers scripted replies per route, serves the session routes with rotating tokens and a
// bearer check, and keeps the entities that pushes send, by id.
//
// Handlers and scripts run on the server's worker threads; everything reachable from them is guarded
// by the server's lock, and a handler may call the server's public methods.
namespace tamarel::test {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
    std::string method;
    std::string path;                                // decoded path without the query
    std::string query;                               // raw query text after "?", empty when none
    std::string target;                              // raw path and query as sent
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string& name) const; // name in any case
    std::optional<std::string> param(const std::string& name) const;  // decoded query parameter
    // The body as JSON; an empty or invalid body gives null.
    Json json() const;
};

struct FakeUser {
    std::string id;
    std::string negocioId;
    std::string rol;     // "dueno" or "cobrador"
    std::string usuario; // lower case
    std::string clave;
    bool deleted = false; // renewal refused with "cuenta-eliminada"
};

// What a handler gets: the recorded request, the path's regex captures, and the signed-in user of a
// route that checks the bearer.
struct Request : RecordedRequest {
    std::vector<std::string> captures; // captures[0] is the whole path
    std::optional<FakeUser> user;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::multimap<std::string, std::string> headers;

    static Response json(const Json& body, int status = 200);
    // A refusal as the real server words it: {"error": ..., "message": ...}.
    static Response error(int status, const std::string& error, const std::string& message);
    static Response empty(int status = 204);
};

using Handler = std::function<Response(const Request&)>;

// A reply given instead of the route's handler, before any bearer check.
struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::chrono::milliseconds delay{0};    // before the reply; cut short when the server stops
    bool dropConnection = false;           // sends the status line and headers, then closes mid-body
    std::chrono::milliseconds cutAfter{0}; // with dropConnection: the pause between headers and close
    int times = 1;                         // how many requests it answers; negative: all of them
    std::multimap<std::string, std::string> headers;

    static ScriptedReply json(const Json& body, int status = 200);
    static ScriptedReply error(int status, const std::string& error, const std::string& message);
    static ScriptedReply unauthorizedOnce();
    // `cutAfter` gives the client time to read the headers before the close, as a connection lost
    // on the way would.
    static ScriptedReply dropped(std::chrono::milliseconds cutAfter = std::chrono::milliseconds(0));
    static ScriptedReply delayed(std::chrono::milliseconds delay, const Json& body = Json::object());
};

enum class Auth { bearer, none };

// Entities kept by id per collection ("/clientes", "/pagos", ...), as the pushes sent them.
class EntityStore {
public:
    // Stores `entity` under its "id" unless that id is already there; gives whether it was new.
    bool put(const std::string& collection, const Json& entity);
    std::optional<Json> get(const std::string& collection, const std::string& id) const;
    // In the order they were first stored.
    std::vector<Json> all(const std::string& collection) const;
    void replace(const std::string& collection, const Json& entity); // insert or overwrite
    bool erase(const std::string& collection, const std::string& id);

private:
    mutable std::recursive_mutex _mutex;
    std::map<std::string, std::vector<Json>> _items;
};

// Another program already listens on the port asked for.
class PuertoOcupado : public std::runtime_error {
public:
    PuertoOcupado(const std::string& host, int port);
    int port;
};

class FakeServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; // 0: any free port
    };

    // Starts listening before it returns; raises PuertoOcupado when another program listens on the
    // port, std::runtime_error when it cannot bind for another reason.
    FakeServer();
    explicit FakeServer(Options options);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const;
    std::string baseUrl() const; // "http://127.0.0.1:<port>"
    QString baseUrlQ() const { return QString::fromStdString(baseUrl()); }

    // Registers a handler for `method` and a path matched whole by the regex `pathPattern`. The one
    // registered last wins, so a test can override a built-in route. With Auth::bearer (the default)
    // a request without a valid access token gets 401 before the handler runs.
    void route(const std::string& method, const std::string& pathPattern, Handler handler,
               Auth auth = Auth::bearer);
    // Queues a reply for `method` and the exact path (query ignored); queued replies are used in order.
    void script(const std::string& method, const std::string& path, ScriptedReply reply);
    // Delays every reply of `method` and `path` (zero removes the delay).
    void delay(const std::string& method, const std::string& path, std::chrono::milliseconds delay);
    // The next `times` requests of `method` and the exact path (query ignored) run their route as
    // usual, so what it stores stays stored, and get its answer only after `after`: given a client
    // whose limit is shorter, a reply lost on its way back, not a request that never arrived.
    void loseReplies(const std::string& method, const std::string& path, std::chrono::milliseconds after,
                     int times = 1);
    // POST `collection` stores the body by its "id"; a repeated id answers the stored entity again.
    // "/clientes", "/creditos", "/pagos" and "/gastos" are accepted from the start.
    void acceptPushes(const std::string& collection);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;
    int count(const std::string& method, const std::string& path) const;
    void clearRequests();

    // Users and the session.
    void addUser(FakeUser user);
    void deleteAccount(const std::string& usuario); // its renewals get "cuenta-eliminada"
    // Makes every access token issued so far invalid (their requests get 401).
    void expireAccessTokens();
    // The user whose valid access token the request carries.
    std::optional<FakeUser> authenticate(const RecordedRequest& request) const;
    // Issues a fresh pair for `usuario` as a sign-in would: {accessToken, refreshToken}.
    std::pair<std::string, std::string> issueTokens(const std::string& usuario);

    EntityStore& entities() { return _entities; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    EntityStore _entities;
};

} // namespace tamarel::test
