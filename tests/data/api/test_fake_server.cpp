/*
 * Tests FakeServer, the in-process HTTP server the API tests talk to. It covers five areas:
 * request recording, login and token rotation, idempotent pushes keyed by id, the order in which
 * scripted replies and routes answer, and shutdown while a delayed reply is pending. Each fixture
 * test gets a fresh server with one user and an httplib client on the loopback address and the
 * server's port.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

#include "servidor_local/servidor_local.h"

using namespace std::chrono_literals;
using tamarel::test::Auth;
using tamarel::test::FakeServer;
using tamarel::test::FakeUser;
using tamarel::test::Json;
using tamarel::test::Request;
using tamarel::test::Response;
using tamarel::test::ScriptedReply;

namespace {

// Members are built in declaration order, so `server` exists and has its port before `client` is
// constructed from `server.port()`.
class FakeServerTest : public ::testing::Test {
protected:
    // Sign-in sends " ANA " and the session reports "ana", so the fake matches the user name after
    // trimming and lowercasing; the fifth field is the password that signIn sends.
    void SetUp() override { server.addUser(FakeUser{"u-1", "n-1", "cobrador", "Ana", "secreta"}); }

    // An empty token sends no Authorization header at all, which is how the tests reach the 401 of
    // a protected route.
    httplib::Result postJson(const std::string& path, const Json& body, const std::string& token = {}) {
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        return client.Post(path.c_str(), headers, body.dump(), "application/json");
    }

    // EXPECT_TRUE is used because ASSERT macros only work in void functions. The parsed body
    // carries accessToken, refreshToken and the usuario object.
    Json signIn() {
        auto res = postJson("/auth/login", Json{{"usuario", " ANA "}, {"clave", "secreta"}});
        EXPECT_TRUE(res && res->status == 200);
        return Json::parse(res->body);
    }

    FakeServer server;
    httplib::Client client{"127.0.0.1", server.port()};
};

TEST_F(FakeServerTest, RecordsEveryRequest) {
    // Both the path and the query are percent-encoded here, so the assertions below show which
    // parts the recorder decodes and which it keeps raw.
    client.Post("/x/y%20z?desde=a%2Bb&n=1", httplib::Headers{{"X-Prueba", "sí"}}, "cuerpo", "text/plain");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    // The path is stored decoded: "%20" becomes a space.
    EXPECT_EQ(r.path, "/x/y z");
    // The query string is kept exactly as sent, while param() decodes each value, turning "%2B"
    // into "+".
    EXPECT_EQ(r.query, "desde=a%2Bb&n=1");
    EXPECT_EQ(r.param("desde"), "a+b");
    // Header lookup ignores case: the header was sent as "X-Prueba".
    EXPECT_EQ(r.header("x-prueba"), "sí");
    EXPECT_EQ(r.header("Content-Type"), "text/plain");
    EXPECT_EQ(r.body, "cuerpo");
    // count() matches on method and decoded path.
    EXPECT_EQ(server.count("POST", "/x/y z"), 1);
    server.clearRequests();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FakeServerTest, SessionTokensRotateAndAreChecked) {
    const Json session = signIn();
    EXPECT_EQ(session["usuario"],
              (Json{{"id", "u-1"}, {"negocioId", "n-1"}, {"rol", "cobrador"}, {"usuario", "ana"}}));
    const std::string access = session["accessToken"], refresh = session["refreshToken"];

    // Without a token the route answers 401; with the access token it creates the payment and
    // answers 201.
    EXPECT_EQ(postJson("/pagos", Json{{"id", "p-1"}})->status, 401);
    EXPECT_EQ(postJson("/pagos", Json{{"id", "p-1"}}, access)->status, 201);

    auto renewed = postJson("/auth/refresh", Json{{"refreshToken", refresh}});
    ASSERT_EQ(renewed->status, 200);
    const Json pair = Json::parse(renewed->body);
    // A refresh returns a new pair, and the old refresh token is spent, as the next call shows.
    EXPECT_NE(pair["refreshToken"], refresh);
    EXPECT_NE(pair["accessToken"], access);
    // A spent refresh token is refused.
    auto again = postJson("/auth/refresh", Json{{"refreshToken", refresh}});
    EXPECT_EQ(again->status, 401);
    EXPECT_EQ(Json::parse(again->body)["error"], "sesion-invalida");

    // expireAccessTokens also invalidates tokens issued by the refresh just made.
    server.expireAccessTokens();
    EXPECT_EQ(postJson("/pagos", Json{{"id", "p-2"}}, pair["accessToken"])->status, 401);

    // Logout revokes the given refresh token, so refreshing with it afterwards fails.
    EXPECT_EQ(postJson("/auth/logout", Json{{"refreshToken", pair["refreshToken"]}})->status, 204);
    EXPECT_EQ(postJson("/auth/refresh", Json{{"refreshToken", pair["refreshToken"]}})->status, 401);

    const Json other = signIn();
    // Deleting the account turns a still-valid refresh token into the distinct error
    // "cuenta-eliminada" instead of "sesion-invalida", and login stops working.
    server.deleteAccount("ana");
    auto deleted = postJson("/auth/refresh", Json{{"refreshToken", other["refreshToken"]}});
    EXPECT_EQ(deleted->status, 401);
    EXPECT_EQ(Json::parse(deleted->body)["error"], "cuenta-eliminada");
    EXPECT_EQ(postJson("/auth/login", Json{{"usuario", "ana"}, {"clave", "secreta"}})->status, 401);
}

TEST_F(FakeServerTest, PushesAreIdempotentById) {
    const std::string token = signIn()["accessToken"];
    // The second push with the same id answers 200 with the stored body (monto 5000, not 9999) and
    // stores nothing new. A body without an id is refused with 400.
    auto first = postJson("/pagos", Json{{"id", "p-1"}, {"monto", 5000}}, token);
    auto repeat = postJson("/pagos", Json{{"id", "p-1"}, {"monto", 9999}}, token);
    EXPECT_EQ(first->status, 201);
    EXPECT_EQ(repeat->status, 200);
    EXPECT_EQ(Json::parse(repeat->body)["monto"], 5000);
    EXPECT_EQ(server.entities().all("/pagos").size(), 1u);
    EXPECT_EQ(postJson("/pagos", Json{{"monto", 1}}, token)->status, 400);

    // acceptPushes gives another path the same store-by-id behaviour, visible through the 201 and
    // entities().get.
    server.acceptPushes("/capital/movimientos");
    EXPECT_EQ(postJson("/capital/movimientos", Json{{"id", "m-1"}}, token)->status, 201);
    EXPECT_TRUE(server.entities().get("/capital/movimientos", "m-1"));
}

TEST_F(FakeServerTest, ScriptedRepliesComeFirstInOrderThenTheRoute) {
    // `captures[1]` is the first regex group, so "/r/7" answers {"id":"7"}.
    server.route(
        "GET", "/r/(\\w+)",
        [](const Request& r) {
            return Response::json(Json{{"id", r.captures[1]}});
        },
        Auth::none);
    // A reply with times = 2 answers twice before the next reply queued for the same method and
    // path. Once the queue is empty, the route answers.
    auto twice = ScriptedReply::error(503, "caida", "Fuera de servicio.");
    twice.times = 2;
    server.script("GET", "/r/7", twice);
    server.script("GET", "/r/7", ScriptedReply::json(Json{{"tercera", true}}));
    EXPECT_EQ(client.Get("/r/7")->status, 503);
    EXPECT_EQ(client.Get("/r/7")->status, 503);
    EXPECT_EQ(client.Get("/r/7")->body, R"({"tercera":true})");
    EXPECT_EQ(client.Get("/r/7")->body, R"({"id":"7"})");

    // The route registered last wins.
    server.route(
        "GET", "/r/7", [](const Request&) { return Response::empty(204); }, Auth::none);
    // The exact route added later wins for "/r/7", while "/r/8" still reaches the regex route and
    // an unknown path gets 404.
    EXPECT_EQ(client.Get("/r/7")->status, 204);
    EXPECT_EQ(client.Get("/r/8")->body, R"({"id":"8"})");
    EXPECT_EQ(client.Get("/nada")->status, 404);

    // A dropped connection never gives a complete reply.
    server.script("GET", "/r/9", ScriptedReply::dropped());
    auto dropped = client.Get("/r/9");
    // A dropped reply may end as a failed Result or as a truncated body, so either outcome passes.
    EXPECT_TRUE(!dropped || dropped->body.size() < 1024);
}

TEST(FakeServerLifetime, StopsAtOnceEvenWithADelayedReplyInFlight) {
    // The server lives in a unique_ptr so another thread can destroy it while the client waits.
    auto server = std::make_unique<FakeServer>();
    server->script("GET", "/lento", ScriptedReply::delayed(60s));
    // Only the port is captured, so the calling thread never touches the server object.
    std::thread caller([port = server->port()] {
        httplib::Client c("127.0.0.1", port);
        c.Get("/lento");
    });
    // Polling until the request is recorded ensures the one-minute delay has already begun before
    // stopping starts.
    while (server->count("GET", "/lento") == 0)
        std::this_thread::sleep_for(1ms);
    // Without cutting the delay short, stopping would wait for the whole minute.
    auto stopping = std::async(std::launch::async, [&] {
        // reset() runs the server's destructor. Joining the caller then waits until the client's
        // Get has returned.
        server.reset();
        caller.join();
    });
    // Twenty seconds is well under the sixty-second delay, so only a shutdown that cuts the delay
    // short is ready in time.
    EXPECT_EQ(stopping.wait_for(20s), std::future_status::ready) << "the server waited for its delayed reply";
}

} // namespace
