#include "ui/cobrador/pantallas_cobro.h"

namespace tamarel {

PantallasCobro& pantallasCobro() {
    static PantallasCobro pantallas;
    return pantallas;
}

QString textoNoDisponible(const QString& que) {
    return que + QStringLiteral(" todavía no está disponible en esta versión.");
}

} // namespace tamarel
