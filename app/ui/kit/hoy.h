#pragma once

#include <QDate>
#include <optional>

namespace tamarel {

// Today's Bogotá date (UTC minus 5 hours), read as a local calendar date.
QDate hoyBogota();
// Fixes "today" for tests and the gallery; nothing restores the clock.
void fijarHoy(std::optional<QDate> dia);

// The one reader of an ISO calendar date: exactly four digits, "-", two digits, "-", two digits,
// naming a day that exists ("2024-02-29" does, "2026-02-29", "2026-13-01" and "2026/03/10" do not).
std::optional<QDate> leerFechaIso(const QString& texto);
// leerFechaIso, with an invalid date for a text that gives none.
QDate fechaDeIso(const QString& iso);
QString isoDeFecha(const QDate& fecha);

} // namespace tamarel
