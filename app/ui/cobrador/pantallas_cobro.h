#pragma once

#include <QString>
#include <functional>

namespace tamarel {

class ModalPanel;
class Screen;

// The collector workspace's screens for the code that opens them from outside the workspace's own
// pages (the owner console's settings, the lending from a picked client) and for tests that put a
// screen of their own in one slot. The program's entry fills every slot at start-up.
struct PantallasCobro {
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

} // namespace tamarel
