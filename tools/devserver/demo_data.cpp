/*
 * Registers the demo owner and collector as server users with the given passwords. It then builds
 * the demo day without adding users again and returns it type-erased, so the caller only has to
 * keep it alive.
 */
#include "demo_data.h"

#include "support/dia_demo.h"

namespace tamarel::devserver {

std::shared_ptr<void> seedDemo(test::FakeServer& server, const DemoOptions& options) {
    using test::DiaDemo;
    server.addUser(
        test::FakeUser{DiaDemo::kDuenoId, DiaDemo::kNegocioId, "dueno", kDemoDueno, options.claveDueno});
    server.addUser(test::FakeUser{DiaDemo::kCobradorId, DiaDemo::kNegocioId, "cobrador", kDemoCobrador,
                                  options.claveCobrador});
    return std::make_shared<DiaDemo>(server, test::DiaDemoOptions{.hoy = {}, .agregarUsuarios = false});
}

} // namespace tamarel::devserver
