#include "arranque.h"

#include "services.h"
#include "ui/kit/screen.h"

namespace tamarel {

PrimeraPantalla primeraPantalla(const std::optional<SessionUser>& usuario) {
    if (!usuario)
        return PrimeraPantalla::ingreso;
    return Services::enLaCalle(*usuario) ? PrimeraPantalla::cobrador : PrimeraPantalla::dueno;
}

QCoro::Task<Arranque> elegirArranque(std::optional<SessionUser> usuario,
                                     std::function<QCoro::Task<bool>()> instalarAlArrancar) {
    Arranque arranque;
    arranque.pantalla = primeraPantalla(usuario);
    // After the registry exists: the update flow may read and write meta through it. A failure
    // there must not keep the program from opening.
    if (instalarAlArrancar) {
        try {
            arranque.actualizarPrimero = co_await instalarAlArrancar();
        } catch (...) {
            arranque.actualizarPrimero = false;
        }
    }
    co_return arranque;
}

Screen* construirInicio(const Arranque& arranque, const Pantallas& pantallas) {
    Screen* elegida = nullptr;
    switch (arranque.pantalla) {
    case PrimeraPantalla::ingreso:
        elegida = pantallas.ingreso();
        break;
    case PrimeraPantalla::cobrador:
        elegida = pantallas.cobrador();
        break;
    case PrimeraPantalla::dueno:
        elegida = pantallas.dueno();
        break;
    }
    if (arranque.actualizarPrimero && pantallas.actualizando)
        return pantallas.actualizando(elegida);
    return elegida;
}

} // namespace tamarel
