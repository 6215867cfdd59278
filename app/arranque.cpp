/*
 * Decides what the program shows first and fills the hooks the screens use to reach one another.
 * primeraPantalla picks a screen from the stored user, elegirArranque adds whether the update
 * flow's screen goes in front, and construirInicio turns that choice into a Screen through the
 * Pantallas factories. ponerEnlacesDelPrograma must run before the first screen is built.
 */
#include "arranque.h"

#include "services.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/enlaces.h"
#include "ui/kit/async_view.h"
#include "ui/kit/navigator.h"
#include "ui/kit/screen.h"
#include "ui/login_screen.h"
#include "ui/owner/exportar_section.h"
#include "ui/owner/owner_shell.h"

namespace tamarel {

// Example: no stored user gives ingreso; a user for whom Services::enLaCalle is true gives
// cobrador, any other gives dueno.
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
            // Any exception from the update flow counts as false, so the chosen screen opens
            // alone.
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
    // An empty `actualizando` leaves the chosen screen alone even when an update was asked for.
    if (arranque.actualizarPrimero && pantallas.actualizando)
        return pantallas.actualizando(elegida);
    return elegida;
}

QCoro::Task<> salirPorSesionVencida(QPointer<Navigator> nav) {
    // One sign-out however many times the way out is pressed while it runs.
    static bool saliendo = false;
    if (saliendo)
        co_return;
    saliendo = true;
    if (Services* s = Services::instance()) {
        try {
            co_await s->cerrarSesion();
        } catch (...) {
            // The tokens are forgotten whatever the server said; the sign-in follows.
        }
    }
    saliendo = false;
    // The QPointer is null if the navigator was destroyed while the sign-out ran; then no screen
    // is shown.
    if (nav)
        nav->resetTo(new LoginScreen(QStringLiteral("La sesión venció. Inicie sesión de nuevo.")));
}

void ponerEnlacesDelPrograma() {
    Enlaces& e = enlaces();
    e.espacioCobro = [] { return new HomeScreen; };
    e.espacioDueno = [] { return new OwnerShell; };
    e.ingreso = [](std::optional<QString> aviso) { return new LoginScreen(std::move(aviso)); };
    e.seccionExportar = [] { return static_cast<QWidget*>(new ExportarSection); };
    ponerPantallasCobro();
    AsyncViewBase::setAlVencerLaSesion([](QWidget* desde) {
        Navigator* nav = desde ? Navigator::of(desde) : nullptr;
        // When `desde` is null or has no navigator, navegadorKey is used instead. The returned
        // task is not awaited, so the hook returns at once.
        salirPorSesionVencida(nav ? QPointer<Navigator>(nav) : navegadorKey);
    });
}

} // namespace tamarel
