#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "data/api/api_client.h"

class QWidget;

namespace tamarel {

class Navigator;
class Screen;

// The first screen the entry shows.
enum class PrimeraPantalla { ingreso, cobrador, dueno };

struct Arranque {
    PrimeraPantalla pantalla = PrimeraPantalla::ingreso;
    // The update screen stands in front of `pantalla`, which it shows when the user goes on.
    bool actualizarPrimero = false;
};

// Nobody signed in gives the sign-in screen; otherwise the street workspace or the owner console.
PrimeraPantalla primeraPantalla(const std::optional<SessionUser>& usuario);

// Chooses the first screen, then asks the update flow whether its screen goes in front.
QCoro::Task<Arranque> elegirArranque(std::optional<SessionUser> usuario,
                                     std::function<QCoro::Task<bool>()> instalarAlArrancar);

// How the entry builds its screens; the program's own are given by pantallasDelPrograma().
struct Pantallas {
    std::function<Screen*()> ingreso;
    std::function<Screen*()> cobrador;
    std::function<Screen*()> dueno;
    std::function<Screen*(Screen* siguiente)> actualizando;
    // Wraps the whole stack of pages once (the update watcher).
    std::function<QWidget*(QWidget* child)> vigilar;
    std::function<QCoro::Task<bool>()> instalarAlArrancar;
};
Pantallas pantallasDelPrograma();

// Builds the first screen (and the update screen in front of it when asked).
Screen* construirInicio(const Arranque& arranque, const Pantallas& pantallas);

// Fills what the screens reach through the entry rather than by including one another: the
// workspaces and the sign-in (`enlaces`), the collector workspace's screens (`pantallasCobro`), and
// what a page whose load found the session expired does (sign out, then the sign-in). Called once
// at start-up, before the first screen.
void ponerEnlacesDelPrograma();

// Ends the session and leaves the sign-in, saying why, as the only page of `nav`.
QCoro::Task<> salirPorSesionVencida(QPointer<Navigator> nav);

} // namespace tamarel
