#pragma once

#include <QString>
#include <functional>

namespace tamarel {

class ModalPanel;
class Screen;

// How the collector's road opens the screens that live elsewhere (owner console, cash box, sync
// queue, lending...). Each one is set by the code that builds that screen; an unset one means the
// screen is not part of this version, and the entry that would open it says so.
struct PantallasCobro {
    std::function<Screen*()> ownerShell;
    std::function<Screen*()> pendientes;
    std::function<Screen*()> miCaja;
    std::function<Screen*()> soporte; // with its own app bar
    std::function<Screen*()> perfil;
    std::function<Screen*()> clienteNuevo;
    std::function<Screen*()> elegirCliente;
    std::function<ModalPanel*()> gasto;
    std::function<Screen*(QString clienteId, QString nombre, QString renovarCreditoId)> prestar;
};

PantallasCobro& pantallasCobro();

// Sets the collector workspace's own screens (lending, new client, own cash box, expense, sync
// queue); the program calls it once at start-up.
void ponerPantallasCobro();

// "<que> todavía no está disponible en esta versión."
QString textoNoDisponible(const QString& que);

} // namespace tamarel
