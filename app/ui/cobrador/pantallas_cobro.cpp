#include "ui/cobrador/pantallas_cobro.h"

#include "ui/owner/owner_shell.h"
#include "ui/perfil_screen.h"
#include "ui/soporte_screen.h"

namespace tamarel {

PantallasCobro& pantallasCobro() {
    static PantallasCobro pantallas = [] {
        PantallasCobro p;
        p.ownerShell = [] { return new OwnerShell; };
        p.perfil = [] { return new PerfilScreen; };
        p.soporte = [] { return new SoporteScreen(true); };
        return p;
    }();
    return pantallas;
}

QString textoNoDisponible(const QString& que) {
    return que + QStringLiteral(" todavía no está disponible en esta versión.");
}

} // namespace tamarel
