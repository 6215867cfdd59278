#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tamarel {

// Amounts are shown and typed in thousands of pesos. Written only by Services (together with its
// `miles` notifier); every money function reads it at the moment it is called.
extern bool valoresEnMiles;

// "$ 1.500" in the current mode; in thousands mode "$ 1,5".
QString pesos(std::int64_t monto);
// pesos() of the amount's absolute value, exact for the most negative amount too.
QString pesosAbsolutos(std::int64_t monto);
// "$ 1.500" whatever the mode.
QString pesosCompletos(std::int64_t monto);
// The text to put into a money field for editing: no grouping, "," as the decimal mark.
QString pesosCampo(std::int64_t monto);
// The one reader of typed money: a money field's text as whole pesos in the current mode (in
// thousands mode the first "," is the decimal mark and the pesos are rounded half away from zero).
// Characters other than digits and, in thousands mode, "," are ignored. None when the text holds no
// digit or the amount does not fit in 64 bits: such a text is no amount, never 0.
std::optional<std::int64_t> leerPesos(const QString& texto);
// leerPesos, with 0 for a text that gives none.
std::int64_t parsePesos(const QString& texto);
// Whether the text holds digits whose amount does not fit in 64 bits.
bool pesosDemasiadoGrandes(const QString& texto);

// The one reader of a typed whole number: an optional "-" and ASCII digits, blanks allowed only
// around it. None for anything else (an empty text, "1 5", "1\0", "+3", "1.5") or a number that does
// not fit in 64 bits.
std::optional<std::int64_t> leerEntero(const QString& texto);

// An input filter: given the text that the user produced, the text that the field keeps.
using FiltroTexto = std::function<QString(const QString&)>;
// The input filters of every money field for the current mode.
std::vector<FiltroTexto> formatoPesos();

// "5 mar" for "2024-03-05".
QString fechaCorta(const QString& isoFecha);
// "5 mar 2024" for "2024-03-05".
QString fechaLarga(const QString& isoFecha);
// "3:07 p. m." for an ISO 8601 timestamp, in the device's local time; empty when unreadable.
QString hora(const QString& isoTimestamp);
// "12,5 %" for 1250 basis points.
QString porcentaje(std::int64_t tasaBps);
// "24 cuotas diarias", or "Préstamo quieto · 15 % mensual" for an interest-only credit.
QString condiciones(const QString& frecuencia, const QString& metodo, int numCuotas, std::int64_t tasaBps);

// The longest text from the server that a screen shows; no screen needs more, and a label or a
// text box given megabytes lays them out for minutes.
inline constexpr int kTextoMostradoMaximo = 1000;
// `texto` cut to `maximo` characters with "…" when it is longer (never inside a surrogate pair).
// For display only: the record keeps the full value and sends it back unchanged.
QString acotarTexto(const QString& texto, int maximo = kTextoMostradoMaximo);
// The longest text a kit label lays out: the program's own words around a few bounded texts, so
// that a sentence such as "… debe $ 5.000" keeps its figure. A text no screen bounded stops here.
inline constexpr int kTextoEtiquetaMaximo = 4 * kTextoMostradoMaximo;

// A signed cash amount with its direction, the sign right before what pesos() gives for its
// absolute value: "+$ 5.000" or "−$ 5.000" (U+2212); 0 reads "+$ 0". Every screen shows a signed
// amount in this one form.
QString pesosConSigno(std::int64_t monto);
// The same with the direction given: where a screen reads 0 as money that went out.
QString pesosConSigno(std::int64_t monto, bool entra);

} // namespace tamarel
