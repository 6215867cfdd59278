#pragma once

#include <memory>

#include "negocio.h"

// The demo business's REST routes, one file per area. Each area registers its routes on the
// server; `registrarRutas` runs every area of the table in rutas.cpp.
namespace tamarel::devserver {

struct Contexto {
    test::FakeServer& server;
    std::shared_ptr<Negocio> negocio;

    // A route whose handler runs under the business's lock (see bajoLlave).
    void route(const std::string& method, const std::string& pattern, Accion accion) {
        server.route(method, pattern, bajoLlave(negocio, std::move(accion)));
    }
};

using Area = void (*)(Contexto&);

void rutasSync(Contexto& c);
void rutasNegocio(Contexto& c);
void rutasUsuarios(Contexto& c);
void rutasClientes(Contexto& c);
void rutasCreditos(Contexto& c);
void rutasPagos(Contexto& c);
void rutasEquipo(Contexto& c);
void rutasSimulacion(Contexto& c);
void rutasCapital(Contexto& c);
void rutasCaja(Contexto& c);
void rutasMetricas(Contexto& c);
void rutasExportar(Contexto& c);
void rutasActualizaciones(Contexto& c);
// The update manifest of the running version (GET /version.json).
Json manifiestoDemo();
// The figures of a period (GET /metricas).
Json metricasDe(const Negocio& n, const std::string& desde, const std::string& hasta);

void registrarRutas(test::FakeServer& server, std::shared_ptr<Negocio> negocio);

// Starts the demo business on `server`; what it gives must live as long as the server is used.
std::shared_ptr<Negocio> abrirNegocio(test::FakeServer& server, NegocioOptions options);

} // namespace tamarel::devserver
