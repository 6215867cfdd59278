#pragma once

#include <QString>

namespace tamarel {

// "5 mar, 8:30 p. m." for a payment's instant: day and time both read in the device's local time,
// as every screen shows a time of day.
// An unreadable instant gives the date part of the text as it stands.
QString fechaHoraPago(const QString& pagadoEn);

// The name of a payment method as the collector reads it; unknown methods read "Otro".
QString nombreMedio(const QString& medio);

} // namespace tamarel
