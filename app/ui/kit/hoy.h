#pragma once

#include <QDate>
#include <optional>

namespace tamarel {

// Today's Bogotá date (UTC minus 5 hours), read as a local calendar date.
QDate hoyBogota();
// Fixes "today" for tests and the gallery; nothing restores the clock.
void fijarHoy(std::optional<QDate> dia);

// An ISO calendar date ("2024-03-05") as a date; invalid when it is not one.
QDate fechaDeIso(const QString& iso);
QString isoDeFecha(const QDate& fecha);

} // namespace tamarel
