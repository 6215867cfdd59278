/*
 * Gives each test a fresh demo business opened on a fixed day inside a FakeServer, with owner and
 * collector tokens obtained through the real login route. Tests call pedir with one of those
 * tokens to drive any route over loopback. Each call returns a Respuesta whose status is zero and
 * body null when no reply arrives.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <string>

#include "rutas.h"

namespace tamarel::test {

struct Respuesta {
    int status = 0;
    devserver::Json body;
};

// The demo business on 2026-03-10, driven over loopback, with its owner's and collector's tokens.
class NegocioDemoTest : public ::testing::Test {
protected:
    using Json = devserver::Json;

    void SetUp() override {
        devserver::NegocioOptions options;
        options.hoy = "2026-03-10";
        negocio = devserver::abrirNegocio(server, options);
        dueno = entrar("dueno");
        cobrador = entrar("cobrador");
        // Only the owner's login is required here; tests that also need the collector check it
        // themselves.
        ASSERT_FALSE(dueno.empty());
    }

    Respuesta pedir(const std::string& token, const std::string& method, const std::string& path,
                    const Json& body = nullptr) {
        httplib::Client cli("127.0.0.1", server.port());
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        // Any method other than GET or PATCH is sent as POST, and a null body goes out as the JSON
        // text null.
        httplib::Result r = method == "GET"     ? cli.Get(path, headers)
                            : method == "PATCH" ? cli.Patch(path, headers, body.dump(), "application/json")
                                                : cli.Post(path, headers, body.dump(), "application/json");
        if (!r)
            return {};
        // Parsing without exceptions turns a reply that is not JSON, such as an empty 204, into a
        // null body while keeping its status.
        Json parsed = Json::parse(r->body, nullptr, false);
        return {r->status, parsed.is_discarded() ? Json() : parsed};
    }

    // The access token, or empty when the login is refused.
    std::string entrar(const std::string& usuario, const std::string& clave = "demo1234") {
        Respuesta r = pedir("", "POST", "/auth/login", Json{{"usuario", usuario}, {"clave", clave}});
        return r.status == 200 ? r.body["accessToken"].get<std::string>() : std::string();
    }

    FakeServer server;
    std::shared_ptr<devserver::Negocio> negocio;
    std::string dueno, cobrador;
};

} // namespace tamarel::test
