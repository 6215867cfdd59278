#include "ui/kit/hoy.h"

#include <QDateTime>

#include "domain/schedule.h"

namespace tamarel {

namespace {
std::optional<QDate> gHoy;
}

QDate hoyBogota() {
    if (gHoy)
        return *gHoy;
    return fechaDeIso(QString::fromStdString(todayBogota()));
}

void fijarHoy(std::optional<QDate> dia) {
    gHoy = dia;
}

QDate fechaDeIso(const QString& iso) {
    if (iso.size() < 10)
        return {};
    return QDate::fromString(iso.left(10), Qt::ISODate);
}

QString isoDeFecha(const QDate& fecha) {
    return fecha.toString(Qt::ISODate).left(10);
}

} // namespace tamarel
