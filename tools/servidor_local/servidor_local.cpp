/*
 * An in-process HTTP server on cpp-httplib for tests and demos. Every request under any path and
 * under any of five methods goes through one dispatch function, which logs it and then applies, in
 * this order, a per-path delay, a queued scripted reply, or the newest matching registered route
 * with optional bearer check, and finally a per-path late-reply pause. Users, access and refresh
 * tokens and the entity store back the built-in sign-in routes and the push collections. All
 * shared state lives in Impl under one recursive mutex. The constructor returns only once the
 * accept loop runs, and the destructor wakes every pause before stopping and joining the listener
 * thread.
 */
#include "servidor_local/servidor_local.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <random>
#include <regex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace tamarel::test {

namespace {

// Casting through unsigned char keeps tolower defined for bytes above 127, which are left as they
// are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips spaces, tabs and line breaks at both ends; an all-whitespace or empty text gives an empty
// string. For example "  dueno \n" gives "dueno".
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Puts a backslash before every regex metacharacter ($& is the whole match), so "/a.b" becomes
// "/a\.b" and a collection path matches only itself.
std::string escapeRegex(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Gives nullopt when the value is not an object, lacks the key, or holds a non-string there, such
// as a numeric id.
std::optional<std::string> stringField(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return object[key].get<std::string>();
}

// The password and the deleted flag are left out of what clients receive.
Json userJson(const FakeUser& user) {
    return Json{{"id", user.id}, {"negocioId", user.negocioId}, {"rol", user.rol}, {"usuario", user.usuario}};
}

} // namespace

// Dispatch stores header names lowercased, so lowering the asked-for name makes the lookup
// case-insensitive.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    const auto it = headers.find(lower(name));
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

// The query text is parsed afresh on every call.
std::optional<std::string> RecordedRequest::param(const std::string& name) const {
    httplib::Params params;
    httplib::detail::parse_query_text(query, params);
    const auto it = params.find(name);
    if (it == params.end())
        return std::nullopt;
    return it->second;
}

// Parses without throwing; a body that is not valid JSON, or empty, yields a null Json.
Json RecordedRequest::json() const {
    Json parsed = Json::parse(body, nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

Response Response::json(const Json& body, int status) {
    Response response;
    response.status = status;
    response.body = body.dump();
    return response;
}

Response Response::error(int status, const std::string& error, const std::string& message) {
    return json(Json{{"error", error}, {"message", message}}, status);
}

// Clearing the content type together with the empty body makes dispatch skip set_content, so the
// reply carries no body at all.
Response Response::empty(int status) {
    Response response;
    response.status = status;
    response.contentType.clear();
    return response;
}

ScriptedReply ScriptedReply::json(const Json& body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

ScriptedReply ScriptedReply::error(int status, const std::string& error, const std::string& message) {
    return json(Json{{"error", error}, {"message", message}}, status);
}

// The same status, code and message that dispatch sends when a bearer check fails.
ScriptedReply ScriptedReply::unauthorizedOnce() {
    return error(401, "token-vencido", "La sesión venció. Inicie sesión de nuevo.");
}

// Only the headers go out; the connection is then cut after cutAfter.
ScriptedReply ScriptedReply::dropped(std::chrono::milliseconds cutAfter) {
    ScriptedReply reply;
    reply.dropConnection = true;
    reply.cutAfter = cutAfter;
    return reply;
}

// A JSON reply held back by delay before its status is set.
ScriptedReply ScriptedReply::delayed(std::chrono::milliseconds delay, const Json& body) {
    ScriptedReply reply = json(body);
    reply.delay = delay;
    return reply;
}

// Throws when the entity has no string id; when that id is already stored, keeps the stored entity
// and returns false.
bool EntityStore::put(const std::string& collection, const Json& entity) {
    std::lock_guard lock(_mutex);
    const auto id = stringField(entity, "id");
    if (!id)
        throw std::invalid_argument("entity without an id");
    if (get(collection, *id))
        return false;
    _items[collection].push_back(entity);
    return true;
}

// A linear scan of the collection by string id.
std::optional<Json> EntityStore::get(const std::string& collection, const std::string& id) const {
    std::lock_guard lock(_mutex);
    const auto it = _items.find(collection);
    if (it == _items.end())
        return std::nullopt;
    for (const Json& item : it->second)
        if (stringField(item, "id") == id)
            return item;
    return std::nullopt;
}

// Returns a copy; an unknown collection gives an empty list.
std::vector<Json> EntityStore::all(const std::string& collection) const {
    std::lock_guard lock(_mutex);
    const auto it = _items.find(collection);
    return it == _items.end() ? std::vector<Json>{} : it->second;
}

// Overwrites the entity with the same id, or appends it if none matches.
void EntityStore::replace(const std::string& collection, const Json& entity) {
    std::lock_guard lock(_mutex);
    const auto id = stringField(entity, "id");
    if (!id)
        throw std::invalid_argument("entity without an id");
    for (Json& item : _items[collection])
        if (stringField(item, "id") == id) {
            item = entity;
            return;
        }
    _items[collection].push_back(entity);
}

// Reports whether anything was removed; asking for an unknown collection creates it empty.
bool EntityStore::erase(const std::string& collection, const std::string& id) {
    std::lock_guard lock(_mutex);
    auto& items = _items[collection];
    const auto before = items.size();
    std::erase_if(items, [&](const Json& item) { return stringField(item, "id") == id; });
    return items.size() != before;
}

struct FakeServer::Impl {
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
        Auth auth;
    };
    using Key = std::pair<std::string, std::string>;

    httplib::Server http;
    std::thread thread;
    std::string host;
    int port = 0;

    // Recursive because issueTokens holds the lock while token() takes it again.
    mutable std::recursive_mutex mutex;
    std::vector<Route> routes;
    // Each queue is served from the front; an entry whose times is zero or less is never popped
    // and repeats for good.
    std::map<Key, std::deque<ScriptedReply>> scripts;
    std::map<Key, std::chrono::milliseconds> delays;
    struct Lost {
        std::chrono::milliseconds after;
        int times;
    };
    // A lost entry makes replies late by after for its next times requests, then removes itself.
    std::map<Key, Lost> lost;
    std::vector<RecordedRequest> log;
    std::map<std::string, FakeUser> users;            // by sign-in name
    std::map<std::string, std::string> accessTokens;  // token to sign-in name
    std::map<std::string, std::string> refreshTokens; // token to sign-in name
    // The counter in each token keeps tokens distinct even if two random values happen to match.
    std::mt19937_64 random{std::random_device{}()};
    std::uint64_t issued = 0;

    // Set when listen returns, so the constructor's wait also ends when listening fails.
    std::atomic<bool> listenEnded = false;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    // Guarded by stopMutex and watched by stopSignal; once true, every pause returns at once.
    bool stopping = false;

    // Sleeps, but wakes at once when the server stops so that shutting down never waits on a delay.
    void pause(std::chrono::milliseconds delay) {
        if (delay.count() <= 0)
            return;
        std::unique_lock lock(stopMutex);
        stopSignal.wait_for(lock, delay, [this] { return stopping; });
    }

    // Builds kind, the running count and 16 hex digits of randomness, so the third token issued
    // looks like at-3- followed by those digits; the buffer holds the 16 digits plus the
    // terminating nul.
    std::string token(const char* kind) {
        std::lock_guard lock(mutex);
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(random()));
        return std::string(kind) + "-" + std::to_string(++issued) + "-" + buffer;
    }
};

// Carries the port so callers can tell which one was taken.
PuertoOcupado::PuertoOcupado(const std::string& host, int port)
    : std::runtime_error("El puerto " + std::to_string(port) + " de " + host +
                         " ya está en uso: otro programa, quizás otro servidor de demostración, lo tiene "
                         "abierto."),
      port(port) {}

FakeServer::FakeServer() : FakeServer(Options{}) {}

FakeServer::FakeServer(Options options) : _impl(std::make_unique<Impl>()) {
    Impl& impl = *_impl;
    impl.host = options.host;
    // 32 workers let requests that sit in pauses overlap instead of queuing behind one another.
    impl.http.new_task_queue = [] { return new httplib::ThreadPool(32); };
    impl.http.set_keep_alive_timeout(2);
    // Loopback replies must not wait for a delayed acknowledgement of the request.
    impl.http.set_tcp_nodelay(true);

    // Copies the httplib request into the recorded form, lowercasing header names and splitting
    // the query off the target after the first question mark.
    const auto dispatch = [this](const httplib::Request& raw, httplib::Response& res) {
        Impl& impl = *_impl;
        Request request;
        request.method = raw.method;
        request.path = raw.path;
        request.target = raw.target;
        const auto mark = raw.target.find('?');
        if (mark != std::string::npos)
            request.query = raw.target.substr(mark + 1);
        for (const auto& [name, value] : raw.headers)
            request.headers.emplace(lower(name), value);
        request.body = raw.body;

        std::optional<ScriptedReply> scripted;
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(impl.mutex);
            impl.log.push_back(request);
            const Impl::Key key{request.method, request.path};
            if (auto it = impl.delays.find(key); it != impl.delays.end())
                delay = it->second;
            if (auto it = impl.scripts.find(key); it != impl.scripts.end() && !it->second.empty()) {
                ScriptedReply& front = it->second.front();
                scripted = front;
                if (front.times > 0 && --front.times == 0)
                    it->second.pop_front();
            }
        }
        // Pauses outside the lock so other requests are not held up meanwhile.
        impl.pause(delay);

        // A scripted reply skips routing, the bearer check, the handlers and the lost-reply pause.
        if (scripted) {
            impl.pause(scripted->delay);
            res.status = scripted->status;
            for (const auto& [name, value] : scripted->headers)
                res.set_header(name.c_str(), value);
            if (scripted->dropConnection) {
                // Promise a body and close before sending it; the headers are out by then.
                res.set_content_provider(
                    1024, scripted->contentType,
                    [this, cut = scripted->cutAfter](size_t, size_t, httplib::DataSink&) {
                        _impl->pause(cut);
                        return false;
                    });
                return;
            }
            // The body is set only if it or its content type is non-empty, so a scripted reply
            // with neither sends none.
            if (!scripted->body.empty() || !scripted->contentType.empty())
                res.set_content(scripted->body, scripted->contentType);
            return;
        }

        std::optional<Impl::Route> chosen;
        {
            std::lock_guard lock(impl.mutex);
            // Searching newest first lets a route added later override an earlier one for the same
            // path, including the built-in sign-in routes. captures holds the whole path first,
            // then each group.
            for (auto it = impl.routes.rbegin(); it != impl.routes.rend(); ++it) {
                std::smatch match;
                if (it->method == request.method && std::regex_match(request.path, match, it->pattern)) {
                    for (const auto& capture : match)
                        request.captures.push_back(capture.str());
                    chosen = *it;
                    break;
                }
            }
        }
        Response reply;
        if (!chosen) {
            reply = Response::error(404, "no-encontrado",
                                    "Ruta desconocida: " + request.method + " " + request.path);
        } else {
            // The token is checked only for routes that ask for bearer auth; others never see
            // request.user.
            if (chosen->auth == Auth::bearer)
                request.user = authenticate(request);
            if (chosen->auth == Auth::bearer && !request.user) {
                reply = Response::error(401, "token-vencido", "La sesión venció. Inicie sesión de nuevo.");
            } else {
                // A throwing handler becomes a 500 whose message is the exception's text.
                try {
                    reply = chosen->handler(request);
                } catch (const std::exception& e) {
                    reply = Response::error(500, "fallo-interno", e.what());
                }
            }
        }
        // The lost-reply pause comes after the handler has run, so its effects are already stored
        // when the reply is held back.
        std::chrono::milliseconds late{0};
        {
            std::lock_guard lock(impl.mutex);
            if (auto it = impl.lost.find({request.method, request.path}); it != impl.lost.end()) {
                late = it->second.after;
                if (--it->second.times <= 0)
                    impl.lost.erase(it);
            }
        }
        impl.pause(late);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name.c_str(), value);
        if (!reply.body.empty() || !reply.contentType.empty())
            res.set_content(reply.body, reply.contentType);
    };
    // Every path under these five methods reaches dispatch, which does all routing itself.
    impl.http.Get(".*", dispatch);
    impl.http.Post(".*", dispatch);
    impl.http.Patch(".*", dispatch);
    impl.http.Put(".*", dispatch);
    impl.http.Delete(".*", dispatch);

    // The sign-in name is trimmed and lowercased, so " Dueno " finds the user stored as "dueno";
    // the password must match exactly, and deleted accounts are refused.
    route(
        "POST", "/auth/login",
        [this](const Request& request) {
            const Json body = request.json();
            const auto usuario = stringField(body, "usuario");
            const auto clave = stringField(body, "clave");
            if (!usuario || !clave)
                return Response::error(400, "datos-invalidos", "Faltan el usuario o la clave.");
            const std::string name = lower(trim(*usuario));
            std::optional<FakeUser> user;
            {
                std::lock_guard lock(_impl->mutex);
                auto it = _impl->users.find(name);
                if (it != _impl->users.end() && !it->second.deleted && it->second.clave == *clave)
                    user = it->second;
            }
            if (!user)
                return Response::error(401, "credenciales-invalidas", "Usuario o clave incorrectos.");
            const auto [access, refresh] = issueTokens(name);
            return Response::json(
                Json{{"usuario", userJson(*user)}, {"accessToken", access}, {"refreshToken", refresh}});
        },
        Auth::none);

    // Each refresh spends the presented token and issues a fresh pair. Access tokens issued
    // earlier stay valid, and a token belonging to a deleted account is refused but left in place.
    route(
        "POST", "/auth/refresh",
        [this](const Request& request) {
            const auto presented = stringField(request.json(), "refreshToken");
            std::string name;
            {
                std::lock_guard lock(_impl->mutex);
                auto it = presented ? _impl->refreshTokens.find(*presented) : _impl->refreshTokens.end();
                if (it == _impl->refreshTokens.end())
                    return Response::error(401, "sesion-invalida",
                                           "La sesión venció. Inicie sesión de nuevo.");
                name = it->second;
                auto user = _impl->users.find(name);
                if (user == _impl->users.end() || user->second.deleted)
                    return Response::error(401, "cuenta-eliminada", "La cuenta fue eliminada.");
                // Rotation: the presented token is spent.
                _impl->refreshTokens.erase(it);
            }
            const auto [access, refresh] = issueTokens(name);
            return Response::json(Json{{"accessToken", access}, {"refreshToken", refresh}});
        },
        Auth::none);

    // Always answers 204, whether or not a token was sent or known; only the refresh token is
    // dropped, and access tokens keep working.
    route(
        "POST", "/auth/logout",
        [this](const Request& request) {
            if (const auto presented = stringField(request.json(), "refreshToken")) {
                std::lock_guard lock(_impl->mutex);
                _impl->refreshTokens.erase(*presented);
            }
            return Response::empty(204);
        },
        Auth::none);

    // The four collections that accept pushes through POST with an id.
    for (const char* collection : {"/clientes", "/creditos", "/pagos", "/gastos"})
        acceptPushes(collection);

    // Without httplib's SO_REUSEPORT: with it a second server binds a port already listened on, and
    // the system splits the connections between the two.
    impl.http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Cleared first so that errno after a failed bind tells whether this bind found the port in
    // use.
    errno = 0;
    // Port 0 asks for any free port; a fixed port that cannot be bound becomes -1.
    impl.port = options.port == 0 ? impl.http.bind_to_any_port(options.host)
                                  : (impl.http.bind_to_port(options.host, options.port) ? options.port : -1);
    if (impl.port <= 0 && errno == EADDRINUSE)
        throw PuertoOcupado(options.host, options.port);
    if (impl.port <= 0)
        throw std::runtime_error("No se pudo escuchar en " + options.host + ":" +
                                 std::to_string(options.port) + ".");
    // Capturing impl by reference holds because Impl lives on the heap until the destructor has
    // joined this thread.
    impl.thread = std::thread([&impl] {
        impl.http.listen_after_bind();
        impl.listenEnded = true;
    });
    // stop() is a no-op until the accept loop runs, so a server destroyed at once would never stop.
    while (!impl.http.is_running() && !impl.listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set and broadcast before stop, so handlers sleeping in pause return at once and the
// join does not wait out their delays.
FakeServer::~FakeServer() {
    {
        std::lock_guard lock(_impl->stopMutex);
        _impl->stopping = true;
    }
    _impl->stopSignal.notify_all();
    _impl->http.stop();
    if (_impl->thread.joinable())
        _impl->thread.join();
}

int FakeServer::port() const {
    return _impl->port;
}

std::string FakeServer::baseUrl() const {
    return "http://" + _impl->host + ":" + std::to_string(_impl->port);
}

// The pattern is compiled once here and must match the whole path, since dispatch uses
// regex_match.
void FakeServer::route(const std::string& method, const std::string& pathPattern, Handler handler,
                       Auth auth) {
    std::lock_guard lock(_impl->mutex);
    _impl->routes.push_back({method, std::regex(pathPattern), std::move(handler), auth});
}

// Appended to the back, so replies queued for one path are served in the order they were scripted.
void FakeServer::script(const std::string& method, const std::string& path, ScriptedReply reply) {
    std::lock_guard lock(_impl->mutex);
    _impl->scripts[{method, path}].push_back(std::move(reply));
}

// times zero or less removes any pending entry for that path.
void FakeServer::loseReplies(const std::string& method, const std::string& path,
                             std::chrono::milliseconds after, int times) {
    std::lock_guard lock(_impl->mutex);
    if (times <= 0)
        _impl->lost.erase({method, path});
    else
        _impl->lost[{method, path}] = Impl::Lost{after, times};
}

// Applies to every request for that path, scripted or routed; zero or less removes it.
void FakeServer::delay(const std::string& method, const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(_impl->mutex);
    if (delay.count() <= 0)
        _impl->delays.erase({method, path});
    else
        _impl->delays[{method, path}] = delay;
}

// The first push of an id gets 201 and the stored entity; a repeat gets 200 and the entity as
// first stored, even if the repeat carries other fields. A body without a string id gets 400.
void FakeServer::acceptPushes(const std::string& collection) {
    route("POST", escapeRegex(collection), [this, collection](const Request& request) {
        const Json body = request.json();
        if (!body.is_object() || !stringField(body, "id"))
            return Response::error(400, "id-requerido", "Falta el id.");
        // The same id twice is the same push repeated: answer it again, store nothing new.
        const bool created = _entities.put(collection, body);
        return Response::json(*_entities.get(collection, body["id"].get<std::string>()), created ? 201 : 200);
    });
}

// A copy of every request in arrival order, scripted ones included.
std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

// Matches the method and exact path; the query is not part of the path.
std::vector<RecordedRequest> FakeServer::requests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(_impl->mutex);
    std::vector<RecordedRequest> matching;
    for (const auto& request : _impl->log)
        if (request.method == method && request.path == path)
            matching.push_back(request);
    return matching;
}

int FakeServer::count(const std::string& method, const std::string& path) const {
    return static_cast<int>(requests(method, path).size());
}

void FakeServer::clearRequests() {
    std::lock_guard lock(_impl->mutex);
    _impl->log.clear();
}

// The name is normalised the same way sign-in does, and a user with the same name is replaced.
void FakeServer::addUser(FakeUser user) {
    std::lock_guard lock(_impl->mutex);
    user.usuario = lower(trim(user.usuario));
    _impl->users[user.usuario] = std::move(user);
}

// Marks the account deleted rather than removing it; its tokens stay in the maps, but authenticate
// and refresh reject them.
void FakeServer::deleteAccount(const std::string& usuario) {
    std::lock_guard lock(_impl->mutex);
    if (auto it = _impl->users.find(lower(trim(usuario))); it != _impl->users.end())
        it->second.deleted = true;
}

// Refresh tokens survive, so the next bearer request gets 401 while a refresh still succeeds.
void FakeServer::expireAccessTokens() {
    std::lock_guard lock(_impl->mutex);
    _impl->accessTokens.clear();
}

// The prefix check is case-sensitive, so a header reading "bearer x" fails; a token whose user is
// unknown or deleted also yields nullopt.
std::optional<FakeUser> FakeServer::authenticate(const RecordedRequest& request) const {
    const auto header = request.header("authorization");
    const std::string prefix = "Bearer ";
    if (!header || header->rfind(prefix, 0) != 0)
        return std::nullopt;
    std::lock_guard lock(_impl->mutex);
    const auto token = _impl->accessTokens.find(header->substr(prefix.size()));
    if (token == _impl->accessTokens.end())
        return std::nullopt;
    const auto user = _impl->users.find(token->second);
    if (user == _impl->users.end() || user->second.deleted)
        return std::nullopt;
    return user->second;
}

// Both tokens are recorded under the same lock and the same normalised name, so they always belong
// to the same user.
std::pair<std::string, std::string> FakeServer::issueTokens(const std::string& usuario) {
    std::lock_guard lock(_impl->mutex);
    const std::string name = lower(trim(usuario));
    std::string access = _impl->token("at");
    std::string refresh = _impl->token("rt");
    _impl->accessTokens[access] = name;
    _impl->refreshTokens[refresh] = name;
    return {access, refresh};
}

} // namespace tamarel::test
