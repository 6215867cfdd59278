#include "ui/cobrador/pantallas_cobro.h"

#include "ui/owner/owner_shell.h"

namespace tamarel {

PantallasCobro& pantallasCobro() {
    static PantallasCobro pantallas = [] {
        PantallasCobro p;
        p.ownerShell = [] { return new OwnerShell; };
        return p;
    }();
    return pantallas;
}

QString textoNoDisponible(const QString& que) {
    return que + QStringLiteral(" todavía no está disponible en esta versión.");
}

} // namespace tamarel
