#include "rutas.h"

namespace tamarel::devserver {

namespace {

// Every area of the contract; a new area adds its function here.
constexpr Area kAreas[] = {
    rutasSync,
    rutasNegocio,
    rutasUsuarios,
    rutasClientes,
    rutasCreditos,
    rutasPagos,
    rutasCapital,
    rutasCaja,
    rutasEquipo,
    rutasSimulacion,
    rutasMetricas,
    rutasExportar,
    rutasActualizaciones,
};

} // namespace

void registrarRutas(test::FakeServer& server, std::shared_ptr<Negocio> negocio) {
    Contexto c{server, std::move(negocio)};
    for (Area area : kAreas)
        area(c);
}

std::shared_ptr<Negocio> abrirNegocio(test::FakeServer& server, NegocioOptions options) {
    auto negocio = std::make_shared<Negocio>(server, std::move(options));
    registrarRutas(server, negocio);
    return negocio;
}

} // namespace tamarel::devserver
