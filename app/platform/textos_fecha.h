#pragma once

#include <QDateTime>
#include <QString>
#include <array>

namespace tamarel {

// How the program writes a day and a time of day: the screens' dates and times (ui/kit/format.h)
// and the file dialogs' dates. Header-only, so that the plugin libraries, which link neither the
// application nor its kit, write them the same way.

inline constexpr std::array<const char*, 12> kMesesCortos = {"ene", "feb", "mar", "abr", "may", "jun",
                                                             "jul", "ago", "sep", "oct", "nov", "dic"};

// "5 mar": the day without a leading zero and the month's abbreviation; `mes` is 1 to 12.
inline QString diaYMes(int dia, int mes) {
    return QString::number(dia) + QLatin1Char(' ') +
           QLatin1String(kMesesCortos[static_cast<size_t>(mes - 1)]);
}

// "12:30 a. m.", "3:07 p. m.": the 12-hour clock, with plain blanks.
inline QString horaDelDia(QTime t) {
    const int h = t.hour();
    const int mostrada = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(mostrada)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(h <= 11 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
}

// "17 dic 2026, 3:07 p. m.": a local instant with its year, as a payment's day and time read.
inline QString fechaHoraLocal(const QDateTime& local) {
    const QDate d = local.date();
    return diaYMes(d.day(), d.month()) + QLatin1Char(' ') + QString::number(d.year()) + QStringLiteral(", ") +
           horaDelDia(local.time());
}

} // namespace tamarel
