/*
 * Supplies the app's "today" and reads and writes ISO dates: hoyBogota returns the day set by
 * fijarHoy when there is one, else parses todayBogota's text through leerFechaIso, the strict
 * reader that fechaDeIso also wraps.
 */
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

std::optional<QDate> leerFechaIso(const QString& texto) {
    if (texto.size() != 10 || texto[4] != u'-' || texto[7] != u'-')
        return std::nullopt;
    // Any character that is not a digit makes the part -1, so "2026-0a-10" fails here before
    // QDate::isValid is even asked.
    auto numero = [&texto](int desde, int n) {
        int v = 0;
        for (int i = desde; i < desde + n; ++i) {
            const QChar c = texto[i];
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c.unicode() - u'0');
        }
        return v;
    };
    // For "2026-03-10", the year comes from positions 0–3, the month "03" gives 3, and the day
    // "10" gives 10.
    const int anio = numero(0, 4), mes = numero(5, 2), dia = numero(8, 2);
    if (anio < 0 || mes < 0 || dia < 0 || !QDate::isValid(anio, mes, dia))
        return std::nullopt;
    return QDate(anio, mes, dia);
}

QDate fechaDeIso(const QString& iso) {
    return leerFechaIso(iso).value_or(QDate());
}

QString isoDeFecha(const QDate& fecha) {
    // Kept to ten characters, the date alone; an invalid date gives an empty string.
    return fecha.toString(Qt::ISODate).left(10);
}

} // namespace tamarel
