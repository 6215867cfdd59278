#include "ui/cobrador/pago_texto.h"

#include <QDateTime>

#include "ui/kit/format.h"

namespace tamarel {

QString fechaHoraPago(const QString& pagadoEn) {
    QDateTime instante = QDateTime::fromString(pagadoEn, Qt::ISODateWithMs);
    if (!instante.isValid())
        return fechaCorta(pagadoEn.left(10));
    // The day is read from the same local instant as `hora`, so that a payment made at night is not
    // shown under the next day's (UTC) date.
    return fechaCorta(instante.toLocalTime().date().toString(Qt::ISODate)) + QStringLiteral(", ") +
           hora(pagadoEn);
}

QString nombreMedio(const QString& medio) {
    if (medio == QLatin1String("efectivo"))
        return QStringLiteral("Efectivo");
    if (medio == QLatin1String("nequi"))
        return QStringLiteral("Nequi");
    if (medio == QLatin1String("transferencia"))
        return QStringLiteral("Transferencia");
    return QStringLiteral("Otro");
}

} // namespace tamarel
