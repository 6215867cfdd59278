#include <QCoreApplication>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <qcorotask.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "data/api/api_client.h"
#include "data/api/ruta_api.h"
#include "platform/secure_storage_memory.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"

using namespace std::chrono_literals;
using tamarel::ApiClient;
using tamarel::ApiException;
using tamarel::ArgumentError;
using tamarel::Json;
using tamarel::OfflineException;
using tamarel::SessionExpiredException;
using tamarel::SessionUser;
using tamarel::platform::MemorySecureStorage;
using tamarel::test::Auth;
using tamarel::test::FakeServer;
using tamarel::test::FakeUser;
using tamarel::test::qtTestApp;
using tamarel::test::Request;
using tamarel::test::Response;
using tamarel::test::runTask;
using tamarel::test::ScriptedReply;

namespace {

// `levels` arrays, each inside the next.
std::string nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

ScriptedReply replyOf(int status, std::string body, std::string contentType = "application/json") {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// A storage whose deletes fail a given number of times (negative: always).
class StorageThatRefusesDeletes : public MemorySecureStorage {
public:
    explicit StorageThatRefusesDeletes(int failures) : _failures(failures) {}
    QCoro::Task<> remove(QString key) override {
        if (_failures != 0) {
            if (_failures > 0)
                --_failures;
            throw tamarel::platform::SecureStorageError("the keyring refused the delete");
        }
        co_await MemorySecureStorage::remove(key);
    }

private:
    int _failures;
};

class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        server.addUser(FakeUser{"u-1", "n-1", "cobrador", "ana", "secreta"});
        server.route("GET", "/eco", [](const Request& r) {
            return Response::json(Json{{"path", r.target}});
        });
        server.route("POST", "/eco", [](const Request& r) {
            return Response::json(Json{{"recibido", r.json()}});
        });
        server.route("PATCH", "/eco", [](const Request& r) {
            return Response::json(Json{{"recibido", r.json()}});
        });
        api = std::make_unique<ApiClient>(storage, server.baseUrlQ());
    }

    void signIn() { runTask(api->login(QStringLiteral("ana"), QStringLiteral("secreta"))); }

    FakeServer server;
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
    std::unique_ptr<ApiClient> api;
};

TEST_F(ApiClientTest, HeadersCarryContentTypeOnlyWithABodyAndBearerNeverOnSessionRoutes) {
    signIn();
    runTask(api->get(QStringLiteral("/eco")));
    runTask(api->post(QStringLiteral("/eco"), Json{{"a", 1}}));
    runTask(api->patch(QStringLiteral("/eco"), Json{{"a", 2}}));
    server.expireAccessTokens();
    runTask(api->get(QStringLiteral("/eco"))); // 401, renewal, resend
    runTask(api->logout());

    const auto get = server.requests("GET", "/eco").front();
    EXPECT_FALSE(get.header("content-type"));
    for (const char* header : {"cache-control", "pragma", "cookie"})
        EXPECT_FALSE(get.header(header)) << header;
    ASSERT_TRUE(get.header("authorization"));
    EXPECT_EQ(get.header("authorization")->rfind("Bearer at-", 0), 0u);
    for (const char* method : {"POST", "PATCH"}) {
        const auto withBody = server.requests(method, "/eco").front();
        EXPECT_EQ(withBody.header("content-type"), "application/json; charset=utf-8") << method;
        EXPECT_TRUE(withBody.header("authorization")) << method;
    }
    for (const char* path : {"/auth/login", "/auth/refresh", "/auth/logout"}) {
        const auto requests = server.requests("POST", path);
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_FALSE(requests[0].header("authorization")) << path;
        EXPECT_EQ(requests[0].header("content-type"), "application/json; charset=utf-8") << path;
    }
}

struct ReplyCase {
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    // Expected: either the result object, or the refusal.
    std::optional<Json> result;
    int errorStatus = 0;
    std::string error;
    std::string message;
};

TEST_F(ApiClientTest, RepliesMapToResultsOrApiException) {
    const std::string json = "application/json";
    const std::vector<ReplyCase> cases = {
        {"500 with error and message", 500, R"({"error":"caida","message":"Servidor en mantenimiento."})",
         json, std::nullopt, 500, "caida", "Servidor en mantenimiento."},
        {"404 with an empty body", 404, "", "", std::nullopt, 404, "error", "Error del servidor (404)."},
        {"400 with a list body", 400, R"([{"error":"x","message":"y"}])", json, std::nullopt, 400, "error",
         "Error del servidor (400)."},
        {"409 with only an error code", 409, R"({"error":"duplicado"})", json, std::nullopt, 409, "duplicado",
         "Error del servidor (409)."},
        {"non-text fields are absent", 422, R"({"error":7,"message":null})", json, std::nullopt, 422, "error",
         "Error del servidor (422)."},
        {"302 is not followed", 302, "", "", std::nullopt, 302, "error", "Error del servidor (302)."},
        {"204 without a body", 204, "", "", Json::object(), 0, "", ""},
        {"200 with invalid JSON", 200, "{no es json", json, Json::object(), 0, "", ""},
        {"200 with UTF-8 and no charset", 200, "{\"nombre\":\"Peña Ñúñez\"}", json,
         Json{{"nombre", "Peña Ñúñez"}}, 0, "", ""},
        {"200 in Latin-1 without a charset", 200,
         "{\"nombre\":\"Pe\xf1"
         "a\"}",
         json, Json{{"nombre", "Peña"}}, 0, "", ""},
        {"a refusal in Latin-1 without a charset keeps its message", 409,
         "{\"error\":\"duplicado\",\"message\":\"La c\xe9"
         "dula ya existe.\"}",
         json, std::nullopt, 409, "duplicado", "La cédula ya existe."},
        {"a UTF-8 refusal with a stray byte keeps its accents", 409,
         "{\"error\":\"duplicado\",\"message\":\"La c\xc3\xa9"
         "dula \xff ya existe.\"}",
         json, std::nullopt, 409, "duplicado", "La cédula \xef\xbf\xbd ya existe."},
        {"a UTF-8 refusal cut inside a character", 422, "{\"error\":\"x\",\"message\":\"Ni\xc3\xb1o \xc3\"}",
         json, std::nullopt, 422, "x", "Niño \xef\xbf\xbd"},
        {"200 in Latin-1 as named", 200,
         "{\"nombre\":\"Pe\xf1"
         "a\"}",
         "application/json; charset=ISO-8859-1", Json{{"nombre", "Peña"}}, 0, "", ""},
        {"64 levels are read", 200, "{\"a\":" + nested(63) + "}", json, Json{{"a", Json::parse(nested(63))}},
         0, "", ""},
        {"65 levels are refused", 200, "{\"a\":" + nested(64) + "}", json, std::nullopt, 200,
         "respuesta-invalida", "La respuesta del servidor tiene demasiados niveles anidados."},
        {"100,000 levels are refused without reading them", 200, nested(100000), json, std::nullopt, 200,
         "respuesta-invalida", "La respuesta del servidor tiene demasiados niveles anidados."},
        {"brackets inside texts do not count", 200, "{\"a\":\"" + std::string(100, '[') + "\\\"\"}", json,
         Json{{"a", std::string(100, '[') + "\""}}, 0, "", ""},
        {"a refusal nested 100,000 levels counts as empty", 500, nested(100000), json, std::nullopt, 500,
         "error", "Error del servidor (500)."},
    };
    signIn();
    for (const auto& c : cases) {
        ScriptedReply reply;
        reply.status = c.status;
        reply.body = c.body;
        reply.contentType = c.contentType;
        server.script("GET", "/caso", reply);
        try {
            const Json result = runTask(api->get(QStringLiteral("/caso")));
            ASSERT_TRUE(c.result) << c.name << ": gave " << result.dump();
            EXPECT_EQ(result, *c.result) << c.name;
        } catch (const ApiException& e) {
            ASSERT_FALSE(c.result) << c.name << ": raised " << e.what();
            EXPECT_EQ(e.statusCode, c.errorStatus) << c.name;
            EXPECT_EQ(e.error, c.error) << c.name;
            EXPECT_EQ(e.message, c.message) << c.name;
            EXPECT_STREQ(e.what(), c.message.c_str()) << c.name;
        } catch (const OfflineException&) {
            ADD_FAILURE() << c.name << ": offline";
        }
    }
}

TEST_F(ApiClientTest, ARedirectIsNeitherFollowedNorGivenTheToken) {
    FakeServer elsewhere;
    elsewhere.route(
        "GET", ".*", [](const Request&) { return Response::json(Json::object()); }, Auth::none);
    signIn();
    ScriptedReply redirect;
    redirect.status = 307;
    redirect.contentType = "";
    redirect.headers.emplace("Location", elsewhere.baseUrl() + "/eco");
    server.script("GET", "/mover", redirect);
    try {
        runTask(api->get(QStringLiteral("/mover")));
        ADD_FAILURE() << "the redirect was followed";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode, 307);
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ApiClientTest, TimeOutsDroppedAndRefusedConnectionsAreOffline) {
    signIn();
    // The same limits as the program's 20 and 60 seconds, shortened.
    ApiClient quick(storage, server.baseUrlQ(), ApiClient::Limits{300ms, 300ms});
    server.script("GET", "/lento", ScriptedReply::delayed(3s));
    EXPECT_THROW(runTask(quick.get(QStringLiteral("/lento"))), OfflineException);
    server.script("GET", "/lento", ScriptedReply::delayed(3s));
    EXPECT_THROW(runTask(quick.getBytes(QStringLiteral("/lento"))), OfflineException);

    server.script("GET", "/cortado", ScriptedReply::dropped());
    EXPECT_THROW(runTask(api->get(QStringLiteral("/cortado"))), OfflineException);

    int closedPort = 0;
    {
        FakeServer gone;
        closedPort = gone.port();
    }
    ApiClient nobody(storage, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    EXPECT_THROW(runTask(nobody.login(QStringLiteral("ana"), QStringLiteral("secreta"))), OfflineException);
    EXPECT_THROW(runTask(nobody.get(QStringLiteral("/eco"))), OfflineException); // the renewal fails
}

TEST_F(ApiClientTest, AReplyCutShortOfTheBodyItAnnouncedIsOfflineNeverASuccess) {
    signIn();
    struct Caso {
        const char* nombre;
        std::string method, path;
        std::function<void()> llamar;
    };
    const std::vector<Caso> casos{
        {"get", "GET", "/cortado", [this] { runTask(api->get(QStringLiteral("/cortado"))); }},
        {"post", "POST", "/cortado",
         [this] { runTask(api->post(QStringLiteral("/cortado"), Json::object())); }},
        {"push", "POST", "/pagos",
         [this] {
             runTask(api->postIgnoringReply(QStringLiteral("/pagos"), Json{{"id", "p-1"}}));
         }},
        {"bytes", "GET", "/cortado", [this] { runTask(api->getBytes(QStringLiteral("/cortado"))); }},
        {"sign-in", "POST", "/auth/login",
         [this] { runTask(api->login(QStringLiteral("ana"), QStringLiteral("secreta"))); }},
    };
    // Whether Qt reports the close depends on when it reads the headers, so each call is cut a few
    // times over connections that have carried earlier requests.
    for (int vuelta = 0; vuelta < 4; ++vuelta)
        for (const Caso& c : casos) {
            server.script(c.method, c.path, ScriptedReply::dropped(20ms));
            EXPECT_THROW(c.llamar(), OfflineException) << c.nombre << " round " << vuelta;
            runTask(api->get(QStringLiteral("/eco")));
        }
}

// A server that speaks bytes: it signs anyone in, and answers every other request with `reply` as
// written, then closes the connection. httplib always ends a chunked body properly, so the cut
// has to be written by hand.
class RawServer {
public:
    RawServer(std::string reply, std::chrono::milliseconds pause) : _reply(std::move(reply)), _pause(pause) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 8);
        socklen_t size = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~RawServer() {
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

private:
    void serve() {
        for (;;) {
            const int client = ::accept(_listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply = _reply;
            if (request.rfind("POST /auth/login", 0) == 0) {
                const std::string body =
                    R"({"usuario":{"id":"u-1","negocioId":"n-1","rol":"cobrador"},"accessToken":"a","refreshToken":"r"})";
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            }
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            if (_pause.count())
                std::this_thread::sleep_for(_pause);
            ::close(client);
        }
    }

    std::string _reply;
    std::chrono::milliseconds _pause;
    int _listener = -1;
    int _port = 0;
    std::thread _thread;
};

std::string chunked(const std::string& contentType, const std::string& sent, bool whole) {
    std::ostringstream out;
    out << "HTTP/1.1 200 OK\r\nContent-Type: " << contentType << "\r\nTransfer-Encoding: chunked\r\n\r\n"
        << std::hex << sent.size() << "\r\n"
        << sent << "\r\n";
    if (whole)
        out << "0\r\n\r\n";
    return out.str();
}

// A chunked reply has no length to compare; only its last chunk says the body is whole.
TEST(ChunkedReplies, ACutBeforeTheLastChunkIsOfflineNeverASuccess) {
    qtTestApp();
    const std::string archivo = std::string("PK\x03\x04 the entries ") + "PK\x05\x06" + std::string(18, '\0');
    enum class Lectura { sinConexion, completa, cualquiera };
    struct Caso {
        const char* nombre;
        std::string enviado;
        bool ultimoTrozo; // the chunk that ends the body is sent
        bool bytes;
        Lectura lectura;
    };
    for (const Caso& c : {
             Caso{"json cut mid-value", R"({"clientes":[{"id":"c1"},)", false, false, Lectura::sinConexion},
             Caso{"an archive cut before its directory", archivo.substr(0, 20), false, true,
                  Lectura::sinConexion},
             // What is whole may be read even when the last chunk is lost; Qt may also report the close.
             Caso{"json whole without the last chunk", R"({"clientes":[]})", false, false,
                  Lectura::cualquiera},
             Caso{"an archive whole without the last chunk", archivo, false, true, Lectura::cualquiera},
             Caso{"json whole", R"({"clientes":[]})", true, false, Lectura::completa},
             Caso{"an archive whole", archivo, true, true, Lectura::completa},
         }) {
        // Closed at once, the data and the close arrive together; a little later, apart.
        for (const auto pausa : {0ms, 0ms, 0ms, 5ms, 20ms}) {
            RawServer raw(
                chunked(c.bytes ? "application/octet-stream" : "application/json", c.enviado, c.ultimoTrozo),
                pausa);
            auto storage = std::make_shared<MemorySecureStorage>();
            ApiClient client(storage, raw.baseUrl());
            runTask(client.login(QStringLiteral("ana"), QStringLiteral("secreta")));
            std::optional<std::string> leido;
            try {
                leido = c.bytes ? runTask(client.getBytes(QStringLiteral("/cortado"))).toStdString()
                                : runTask(client.get(QStringLiteral("/cortado"))).dump();
            } catch (const OfflineException&) {
            }
            const std::string caso =
                std::string(c.nombre) + ", closed after " + std::to_string(pausa.count());
            const std::string esperado = c.bytes ? c.enviado : Json::parse(c.enviado, nullptr, false).dump();
            if (c.lectura == Lectura::sinConexion) {
                EXPECT_FALSE(leido) << caso;
            } else if (c.lectura == Lectura::completa || leido) {
                EXPECT_EQ(leido, esperado) << caso;
            }
        }
    }
}

TEST_F(ApiClientTest, ConcurrentUnauthorizedRequestsShareOneRenewal) {
    signIn();
    server.route("GET", "/a", [](const Request&) { return Response::json(Json{{"r", "a"}}); });
    server.route("GET", "/b", [](const Request&) { return Response::json(Json{{"r", "b"}}); });
    auto late401 = ScriptedReply::unauthorizedOnce();
    late401.delay = 150ms;
    server.script("GET", "/a", late401);
    server.script("GET", "/b", late401);
    server.delay("POST", "/auth/refresh", 600ms);

    auto a = api->get(QStringLiteral("/a"));
    auto b = api->get(QStringLiteral("/b"));
    EXPECT_EQ(runTask(std::move(a)), (Json{{"r", "a"}}));
    EXPECT_EQ(runTask(std::move(b)), (Json{{"r", "b"}}));
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    EXPECT_EQ(server.count("GET", "/a"), 2);
    EXPECT_EQ(server.count("GET", "/b"), 2);
    // The renewal rotated the stored refresh token.
    EXPECT_NE(storage->entries.value("tm_refresh_token").toStdString(),
              server.requests("POST", "/auth/refresh").front().json()["refreshToken"].get<std::string>());
}

TEST_F(ApiClientTest, AFailedSharedRenewalReachesEveryCallerAndTheNextNeedStartsAnew) {
    signIn();
    server.expireAccessTokens();
    auto down = ScriptedReply::error(503, "caida", "Servidor en mantenimiento.");
    down.delay = 150ms;
    server.script("POST", "/auth/refresh", down);

    auto a = api->get(QStringLiteral("/eco"));
    auto b = api->get(QStringLiteral("/eco"));
    for (auto* task : {&a, &b}) {
        try {
            runTask(std::move(*task));
            ADD_FAILURE() << "a server fault during renewal must reach the caller";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.statusCode, 503);
        }
    }
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    EXPECT_FALSE(api->accountDeleted);
    EXPECT_NO_THROW(runTask(api->get(QStringLiteral("/eco"))));
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 2);
}

TEST_F(ApiClientTest, OnlyAClientErrorOtherThan408And429EndsTheSession) {
    struct Case {
        int status;
        std::string error;
        bool expired;
    };
    const std::vector<Case> cases = {
        {401, "sesion-invalida", true}, {403, "prohibido", true},   {400, "datos", true},
        {408, "tiempo", false},         {429, "demasiadas", false}, {500, "fallo", false},
        {502, "puerta", false},
    };
    signIn();
    for (const auto& c : cases) {
        const QString storedBefore = storage->entries.value("tm_refresh_token");
        server.expireAccessTokens();
        server.script("POST", "/auth/refresh", ScriptedReply::error(c.status, c.error, "No."));
        try {
            runTask(api->get(QStringLiteral("/eco")));
            ADD_FAILURE() << c.status << " gave a result";
        } catch (const SessionExpiredException&) {
            EXPECT_TRUE(c.expired) << c.status;
        } catch (const ApiException& e) {
            EXPECT_FALSE(c.expired) << c.status;
            EXPECT_EQ(e.statusCode, c.status);
        }
        EXPECT_EQ(storage->entries.value("tm_refresh_token"), storedBefore) << c.status;
        EXPECT_TRUE(storage->entries.contains("tm_user")) << c.status;
    }
    EXPECT_FALSE(api->accountDeleted);
}

TEST_F(ApiClientTest, ADeletedAccountExpiresTheSessionAndIsRemembered) {
    signIn();
    server.expireAccessTokens();
    server.deleteAccount("ana");
    EXPECT_THROW(runTask(api->post(QStringLiteral("/eco"), Json::object())), SessionExpiredException);
    EXPECT_TRUE(api->accountDeleted);
    EXPECT_TRUE(storage->entries.contains("tm_refresh_token"));
    EXPECT_TRUE(storage->entries.contains("tm_user"));
}

TEST_F(ApiClientTest, ADeletedAccountRefusalAfterSignOutDoesNotMarkTheNextSession) {
    signIn();
    ApiClient restarted(storage, server.baseUrlQ());
    auto deleted = ScriptedReply::error(401, "cuenta-eliminada", "La cuenta fue eliminada.");
    deleted.delay = 300ms;
    server.script("POST", "/auth/refresh", deleted);
    auto pending = restarted.get(QStringLiteral("/eco")); // renews at once
    runTask(restarted.logout());
    restarted.accountDeleted = false; // as sign-out leaves it
    EXPECT_THROW(runTask(std::move(pending)), SessionExpiredException);
    EXPECT_FALSE(restarted.accountDeleted);
}

TEST_F(ApiClientTest, ASecond401AfterRenewalReachesTheCaller) {
    signIn();
    server.script("GET", "/eco", ScriptedReply::unauthorizedOnce());
    server.script("GET", "/eco", ScriptedReply::unauthorizedOnce());
    try {
        runTask(api->get(QStringLiteral("/eco")));
        ADD_FAILURE() << "no error";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode, 401);
    }
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    EXPECT_EQ(server.count("GET", "/eco"), 2);
}

TEST_F(ApiClientTest, AfterARestartTheFirstRequestRenewsFromTheStoredToken) {
    signIn();
    ApiClient restarted(storage, server.baseUrlQ());
    EXPECT_FALSE(restarted.hasAccessToken());
    EXPECT_EQ(runTask(restarted.get(QStringLiteral("/eco?x=1")))["path"], "/eco?x=1");
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    EXPECT_EQ(server.count("GET", "/eco"), 1);

    auto empty = std::make_shared<MemorySecureStorage>();
    ApiClient signedOut(empty, server.baseUrlQ());
    EXPECT_THROW(runTask(signedOut.get(QStringLiteral("/eco"))), SessionExpiredException);
    EXPECT_THROW(runTask(signedOut.getBytes(QStringLiteral("/eco"))), SessionExpiredException);
    EXPECT_TRUE(empty->entries.isEmpty());
    EXPECT_EQ(server.count("GET", "/eco"), 1);
}

TEST_F(ApiClientTest, LoginTrimsTheNameAndStoresTheSession) {
    const SessionUser user = runTask(api->login(QStringLiteral("  ANA  "), QStringLiteral("secreta")));
    const Json sent = server.requests("POST", "/auth/login").front().json();
    EXPECT_EQ(sent, (Json{{"usuario", "ANA"}, {"clave", "secreta"}}));
    EXPECT_EQ(user, (SessionUser{"u-1", "n-1", "cobrador", "ana"}));
    EXPECT_TRUE(user.esCobrador());
    EXPECT_EQ(storage->entries.value("tm_user"),
              QStringLiteral(R"({"id":"u-1","negocioId":"n-1","rol":"cobrador","usuario":"ana"})"));
    EXPECT_TRUE(storage->entries.value("tm_refresh_token").startsWith("rt-"));
    EXPECT_EQ(runTask(api->currentUser()), user);

    // A refusal reaches the caller; nothing is renewed and the session stays as it was.
    try {
        runTask(api->login(QStringLiteral("ana"), QStringLiteral("otra")));
        ADD_FAILURE() << "wrong password accepted";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode, 401);
        EXPECT_EQ(e.message, "Usuario o clave incorrectos.");
    }
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 0);
}

TEST_F(ApiClientTest, SaveUserRewritesTheStoredUser) {
    signIn();
    runTask(api->saveUser(SessionUser{"u-1", "n-1", "cobrador", "ana.maria"}));
    EXPECT_EQ(runTask(api->currentUser())->usuario, "ana.maria");
}

TEST_F(ApiClientTest, LogoutAlwaysForgetsTheSession) {
    // Without a stored token nothing is sent.
    storage->entries.insert("tm_user", R"({"id":"u-1","negocioId":"n-1","rol":"cobrador","usuario":"ana"})");
    runTask(api->logout());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(storage->entries.isEmpty());

    // With one, the server is told; its failure does not keep the session.
    signIn();
    const QString token = storage->entries.value("tm_refresh_token");
    server.script("POST", "/auth/logout", ScriptedReply::error(500, "caida", "No."));
    runTask(api->logout());
    EXPECT_EQ(server.requests("POST", "/auth/logout").front().json(),
              (Json{{"refreshToken", token.toStdString()}}));
    EXPECT_TRUE(storage->entries.isEmpty());
    EXPECT_FALSE(api->hasAccessToken());
    EXPECT_EQ(runTask(api->currentUser()), std::nullopt);
    EXPECT_THROW(runTask(api->get(QStringLiteral("/eco"))), SessionExpiredException);
}

TEST_F(ApiClientTest, SignOutForgetsTheSessionWhenTheStorageRefusesToDelete) {
    struct Case {
        const char* name;
        int failures;
        bool emptiedInstead;
    };
    for (const Case c : {Case{"one refusal is retried", 1, false}, Case{"always refused", -1, true}}) {
        auto refusing = std::make_shared<StorageThatRefusesDeletes>(c.failures);
        ApiClient client(refusing, server.baseUrlQ());
        runTask(client.login(QStringLiteral("ana"), QStringLiteral("secreta")));
        EXPECT_NO_THROW(runTask(client.logout())) << c.name;
        if (c.emptiedInstead) {
            EXPECT_EQ(refusing->entries.value("tm_refresh_token", "absent"), QString()) << c.name;
            EXPECT_EQ(refusing->entries.value("tm_user", "absent"), QString()) << c.name;
        } else {
            EXPECT_TRUE(refusing->entries.isEmpty()) << c.name;
        }
        // The next start finds no session and renews nothing.
        ApiClient next(refusing, server.baseUrlQ());
        EXPECT_EQ(runTask(next.currentUser()), std::nullopt) << c.name;
        server.clearRequests();
        EXPECT_THROW(runTask(next.get(QStringLiteral("/eco"))), SessionExpiredException) << c.name;
        EXPECT_EQ(server.count("POST", "/auth/refresh"), 0) << c.name;
        runTask(next.logout());
        EXPECT_EQ(server.count("POST", "/auth/logout"), 0) << c.name;
    }
}

TEST_F(ApiClientTest, RepliesPastTheSizeLimitAreRefusedWhileTheyArrive) {
    ApiClient::Limits limits;
    limits.jsonReplyBytes = 4096;
    limits.bytesReplyBytes = 4096;
    ApiClient small(storage, server.baseUrlQ(), limits);
    runTask(small.login(QStringLiteral("ana"), QStringLiteral("secreta")));
    const std::string fits = Json{{"a", std::string(4000, 'x')}}.dump();
    const std::string tooLarge = Json{{"a", std::string(5000, 'x')}}.dump();

    server.script("GET", "/caso", replyOf(200, fits));
    EXPECT_EQ(runTask(small.get(QStringLiteral("/caso")))["a"].get<std::string>().size(), 4000u);

    struct Case {
        const char* name;
        int status;
        std::string error;
        std::string message;
    };
    for (const Case& c :
         {Case{"a success", 200, "respuesta-invalida", "La respuesta del servidor es demasiado grande."},
          Case{"a refusal", 500, "error", "Error del servidor (500)."}}) {
        server.script("GET", "/caso", replyOf(c.status, tooLarge));
        try {
            runTask(small.get(QStringLiteral("/caso")));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.statusCode, c.status) << c.name;
            EXPECT_EQ(e.error, c.error) << c.name;
            EXPECT_EQ(e.message, c.message) << c.name;
        }
    }
    // A reply that is not read is still an acceptance.
    server.script("POST", "/caso", replyOf(201, tooLarge));
    EXPECT_NO_THROW(runTask(small.postIgnoringReply(QStringLiteral("/caso"), Json::object())));

    server.script("GET", "/archivo", replyOf(200, std::string(5000, 'b'), "application/octet-stream"));
    try {
        runTask(small.getBytes(QStringLiteral("/archivo")));
        ADD_FAILURE() << "a download past the limit was accepted";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message, "La respuesta del servidor es demasiado grande.");
    }
}

TEST_F(ApiClientTest, AReplyThatIsNotReadIsAcceptedWhateverItsBody) {
    signIn();
    for (const std::string& body :
         std::vector<std::string>{"[]", "\"ok\"", "true", "", "{no es json", nested(100000)}) {
        server.script("POST", "/caso", replyOf(200, body));
        EXPECT_NO_THROW(runTask(api->postIgnoringReply(QStringLiteral("/caso"), Json{{"id", "x"}})))
            << body.substr(0, 20);
    }
    server.script("POST", "/caso", ScriptedReply::error(409, "duplicado", "Ya existe."));
    EXPECT_THROW(runTask(api->postIgnoringReply(QStringLiteral("/caso"), Json::object())), ApiException);
}

TEST_F(ApiClientTest, AStoredUserThatCannotBeReadIsNoSession) {
    for (const char* stored : {"", "{no", "[]", R"({"id":"u-1","negocioId":"n-1","rol":"cobrador"})",
                               R"({"id":1,"negocioId":"n-1","rol":"cobrador","usuario":"ana"})"}) {
        storage->entries.insert("tm_user", stored);
        EXPECT_EQ(runTask(api->currentUser()), std::nullopt) << stored;
    }

    struct LockedStorage : MemorySecureStorage {
        QCoro::Task<std::optional<QString>> read(QString) override {
            throw tamarel::platform::SecureStorageError("bloqueado");
            co_return std::nullopt;
        }
    };
    ApiClient locked(std::make_shared<LockedStorage>(), server.baseUrlQ());
    EXPECT_EQ(runTask(locked.currentUser()), std::nullopt);
}

TEST_F(ApiClientTest, ARenewalThatOutlivesASignOutDoesNotRestoreTheSession) {
    signIn();
    server.expireAccessTokens();
    server.delay("POST", "/auth/refresh", 200ms);
    auto pending = api->get(QStringLiteral("/eco"));
    runTask(api->logout());
    EXPECT_THROW(runTask(std::move(pending)), SessionExpiredException);
    EXPECT_TRUE(storage->entries.isEmpty());
    EXPECT_FALSE(api->hasAccessToken());
}

TEST_F(ApiClientTest, ARenewalStartedDuringSignOutDoesNotRestoreTheSession) {
    signIn();
    server.delay("POST", "/auth/logout", 200ms);
    auto out = api->logout();
    // While the server is told, a request is refused and renews; the renewal answers after sign-out.
    server.script("GET", "/eco", ScriptedReply::unauthorizedOnce());
    server.script(
        "POST", "/auth/refresh",
        ScriptedReply::delayed(600ms, Json{{"accessToken", "at-tarde"}, {"refreshToken", "rt-tarde"}}));
    auto pending = api->get(QStringLiteral("/eco"));
    runTask(std::move(out));
    EXPECT_THROW(runTask(std::move(pending)), SessionExpiredException);
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    EXPECT_TRUE(storage->entries.isEmpty());
    EXPECT_FALSE(api->hasAccessToken());
}

TEST_F(ApiClientTest, ARequestOfASignedOutUserNeverGoesOutUnderTheNextSession) {
    server.addUser(FakeUser{"u-2", "n-2", "dueno", "beto", "otra-clave"});
    signIn();
    ApiClient restarted(storage, server.baseUrlQ());
    server.script(
        "POST", "/auth/refresh",
        ScriptedReply::delayed(300ms, Json{{"accessToken", "at-tarde"}, {"refreshToken", "rt-tarde"}}));
    // Both wait on one renewal.
    auto pending = restarted.post(QStringLiteral("/eco"), Json{{"de", "ana"}});
    auto download = restarted.getBytes(QStringLiteral("/eco"));
    runTask(restarted.logout());
    runTask(restarted.login(QStringLiteral("beto"), QStringLiteral("otra-clave")));
    EXPECT_THROW(runTask(std::move(pending)), SessionExpiredException);
    EXPECT_THROW(runTask(std::move(download)), SessionExpiredException);
    EXPECT_EQ(server.count("POST", "/eco"), 0);
    EXPECT_EQ(server.count("GET", "/eco"), 0);
    EXPECT_EQ(runTask(restarted.currentUser())->usuario, "beto");
    EXPECT_NO_THROW(runTask(restarted.get(QStringLiteral("/eco"))));
}

TEST_F(ApiClientTest, RepliesOfTheWrongShapeAreUnreadableRepliesInSpanish) {
    signIn();
    server.script("GET", "/lista", ScriptedReply::json(Json{{"items", Json::array()}}));
    EXPECT_THROW(runTask(api->getList(QStringLiteral("/lista"))), ApiException);
    server.script("GET", "/lista", ScriptedReply::json(Json::array({1, 2})));
    EXPECT_THROW(runTask(api->getList(QStringLiteral("/lista"))), ApiException);
    server.script("GET", "/lista", ScriptedReply::json(Json::array({Json{{"id", "1"}}, Json{{"id", "2"}}})));
    EXPECT_EQ(runTask(api->getList(QStringLiteral("/lista"))).size(), 2u);
    server.script("GET", "/objeto", ScriptedReply::json(Json::array()));
    try {
        runTask(api->get(QStringLiteral("/objeto")));
        ADD_FAILURE() << "a list where an object belongs was read";
    } catch (const ApiException& e) {
        // What the user reads is one of the client's own sentences, never the JSON library's.
        EXPECT_EQ(e.error, "respuesta-invalida");
        EXPECT_EQ(e.message, "La respuesta del servidor no tiene la forma esperada.");
    }

    storage->entries.clear();
    ApiClient fresh(storage, server.baseUrlQ());
    server.script(
        "POST", "/auth/login",
        ScriptedReply::json(Json{{"usuario", {{"id", "u-1"}, {"negocioId", "n-1"}, {"rol", "dueno"}}},
                                 {"accessToken", "at-x"}}));
    EXPECT_THROW(runTask(fresh.login(QStringLiteral("ana"), QStringLiteral("secreta"))), ApiException);
    EXPECT_TRUE(storage->entries.isEmpty());
    EXPECT_FALSE(fresh.hasAccessToken());
}

TEST_F(ApiClientTest, RequestsStayOnTheConfiguredOrigin) {
    FakeServer elsewhere;
    elsewhere.route(
        "GET", ".*", [](const Request&) { return Response::json(Json::object()); }, Auth::none);
    signIn();
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.port());
    for (const std::string& path : {std::string("eco"), "@" + other + "/eco", std::string("")})
        EXPECT_THROW(runTask(api->get(QString::fromStdString(path))), ArgumentError) << path;
    // A doubled slash is still a path on the configured origin.
    EXPECT_THROW(runTask(api->get(QString::fromStdString("//" + other + "/eco"))), ApiException);
    EXPECT_TRUE(elsewhere.requests().empty());

    struct Origin {
        const char* url;
        bool accepted;
    };
    for (const Origin& o :
         {Origin{"https://api.example.co", true}, Origin{"https://api.example.co/v1/", true},
          Origin{"http://127.0.0.1:8787", true}, Origin{"http://localhost:8787", true},
          Origin{"http://[::1]:8787", true}, Origin{"http://api.example.co", false},
          Origin{"http://192.168.1.10:8787", false}, Origin{"ftp://127.0.0.1", false},
          Origin{"https://user:clave@api.example.co", false}, Origin{"https://api.example.co?x=1", false},
          Origin{"no es una url", false}}) {
        if (o.accepted)
            EXPECT_NO_THROW(ApiClient(storage, QString::fromUtf8(o.url))) << o.url;
        else
            EXPECT_THROW(ApiClient(storage, QString::fromUtf8(o.url)), ArgumentError) << o.url;
    }
    EXPECT_EQ(ApiClient(storage, "https://api.example.co/v1/").baseUrl(), "https://api.example.co/v1");
}

TEST_F(ApiClientTest, TheCallersEncodedQueryReachesTheServerAsWritten) {
    signIn();
    for (const char* path : {"/eco?buscar=Pe%C3%B1a%20G%C3%B3mez", "/eco?q=a%2Bb%26c%3Dd&r=1",
                             "/eco?ruta=%2Fnorte%3F", "/eco?fecha=2026-12-15&n=+1"})
        EXPECT_EQ(runTask(api->get(QString::fromUtf8(path)))["path"], path);
}

// Every write of the owner console puts a record's id into its path. An id stays one segment of
// that route whatever it holds; "." and "..", which no encoding keeps from being dropped on the
// way, are refused before anything goes out.
TEST_F(ApiClientTest, AnIdInAWritePathNeverReachesAnotherRoute) {
    signIn();
    // After the sign-in, whose route this would take over.
    server.route("PATCH", ".*", [](const Request&) { return Response::json(Json::object()); });
    server.route("POST", ".*", [](const Request&) { return Response::json(Json::object()); });
    struct Escritura {
        bool patch;
        const char* antes;
        const char* despues;
    };
    const Escritura escrituras[] = {
        {true, "/clientes/", ""},
        {false, "/clientes/", "/eliminar"},
        {false, "/creditos/", "/anular"},
        {false, "/creditos/", "/congelar"},
        {false, "/creditos/", "/descongelar"},
        {false, "/creditos/", "/ajustar"},
        {false, "/creditos/", "/editar"},
        {false, "/pagos/", "/anular"},
        {false, "/pagos/", "/eliminar"},
        {false, "/gastos/", "/editar"},
        {false, "/gastos/", "/eliminar"},
        {false, "/gastos/", "/corregir"},
        {true, "/rutas/", ""},
        {false, "/rutas/", "/eliminar"},
        {true, "/usuarios/", ""},
        {false, "/capital/movimientos/", "/eliminar"},
        {false, "/capital/cierres/", "/eliminar"},
        {false, "/caja/movimientos/", "/eliminar"},
        {false, "/caja/movimientos/", "/corregir"},
        {false, "/cierres/", "/rehacer"},
    };
    struct Id {
        const char* id;
        const char* llega; // the segment that reaches the server; none when refused
    };
    const Id ids[] = {
        {".", nullptr}, {"..", nullptr},  {"/", "%2F"},          {"?", "%3F"},
        {"#", "%23"},   {"%2F", "%252F"}, {"Peña", "Pe%C3%B1a"}, {"../eliminar", "..%2Feliminar"},
    };
    for (const Escritura& e : escrituras)
        for (const Id& id : ids) {
            const QString path = QString::fromLatin1(e.antes) +
                                 tamarel::codificarSegmento(QString::fromUtf8(id.id)) +
                                 QString::fromLatin1(e.despues);
            const std::string caso = std::string(e.antes) + id.id + e.despues;
            server.clearRequests();
            auto enviar = [&] {
                return runTask(e.patch ? api->patch(path, Json::object()) : api->post(path, Json::object()));
            };
            if (!id.llega) {
                EXPECT_THROW(enviar(), ArgumentError) << caso;
                EXPECT_TRUE(server.requests().empty()) << caso;
                continue;
            }
            enviar();
            ASSERT_EQ(server.requests().size(), 1u) << caso;
            EXPECT_EQ(server.requests().front().target, std::string(e.antes) + id.llega + e.despues) << caso;
            EXPECT_EQ(server.requests().front().method, e.patch ? "PATCH" : "POST") << caso;
        }
}

TEST_F(ApiClientTest, GetBytesGivesTheBodyUnchangedAndRenewsOnce) {
    const std::string bytes("PK\x03\x04\x00\xff\xfe binario", 15);
    server.route("GET", "/exportar/todo", [&](const Request&) {
        Response r;
        r.body = bytes;
        r.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        return r;
    });
    signIn();
    server.expireAccessTokens();
    const QByteArray got = runTask(api->getBytes(QStringLiteral("/exportar/todo")));
    EXPECT_EQ(got.toStdString(), bytes);
    EXPECT_EQ(server.count("GET", "/exportar/todo"), 2);
    EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    const auto last = server.requests("GET", "/exportar/todo").back();
    EXPECT_FALSE(last.header("content-type"));

    server.script("GET", "/exportar/todo", ScriptedReply::error(403, "prohibido", "Solo el dueño exporta."));
    try {
        runTask(api->getBytes(QStringLiteral("/exportar/todo")));
        ADD_FAILURE() << "no error";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode, 403);
        EXPECT_EQ(e.message, "Solo el dueño exporta.");
    }
}

} // namespace
