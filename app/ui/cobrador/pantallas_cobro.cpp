/*
 * Holds the one table of collector-screen factories and fills it: each slot, when called, builds a
 * new screen or sheet and returns it to the caller. Callers and tests read the table through
 * pantallasCobro(); ponerPantallasCobro() must have run before any slot is called, or the
 * std::function is empty.
 */
#include "ui/cobrador/pantallas_cobro.h"

#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/elegir_cliente_screen.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/mi_caja_screen.h"
#include "ui/cobrador/pendientes_screen.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/perfil_screen.h"
#include "ui/soporte_screen.h"

namespace tamarel {

// A function-local static: built on first use, and the same table for every caller.
PantallasCobro& pantallasCobro() {
    static PantallasCobro pantallas;
    return pantallas;
}

void ponerPantallasCobro() {
    PantallasCobro& p = pantallasCobro();
    p.perfil = [] { return new PerfilScreen; };
    p.soporte = [] { return new SoporteScreen(true); };
    p.pendientes = [] { return new PendientesScreen; };
    p.miCaja = [] { return new MiCajaScreen; };
    p.clienteNuevo = [] { return new ClienteNuevoScreen; };
    p.elegirCliente = [] { return new ElegirClienteScreen; };
    p.gasto = [] { return new GastoSheet; };
    // An empty renovarCreditoId means a new loan; any other text opens PrestarScreen as a renewal
    // of that credit.
    p.prestar = [](QString clienteId, QString nombre, QString renovarCreditoId) {
        std::optional<QString> renovar;
        if (!renovarCreditoId.isEmpty())
            renovar = std::move(renovarCreditoId);
        return new PrestarScreen(std::move(clienteId), std::move(nombre), std::move(renovar));
    };
}

} // namespace tamarel
