#include "ui/cobrador/pago_texto.h"

#include <QDateTime>

#include "ui/kit/format.h"

namespace tamarel {

namespace {
// Colombia keeps UTC-5 all year.
constexpr int kBogotaOffsetSeconds = -5 * 3600;
} // namespace

QString fechaHoraPago(const QString& pagadoEn) {
    QDateTime instante = QDateTime::fromString(pagadoEn, Qt::ISODateWithMs);
    if (!instante.isValid())
        return fechaCorta(pagadoEn.left(10));
    QDateTime local = instante.toUTC().addSecs(kBogotaOffsetSeconds);
    const int h = local.time().hour();
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    const QString hora = QStringLiteral("%1:%2 %3")
                             .arg(h12)
                             .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
                             .arg(h < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
    return fechaCorta(local.date().toString(Qt::ISODate)) + QStringLiteral(", ") + hora;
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
