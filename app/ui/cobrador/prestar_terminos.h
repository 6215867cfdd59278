#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/schedule.h"

// The lending form's arithmetic, apart from its widgets: the rate as typed, the terms, the preview
// and the last terms kept in the local store.
namespace tamarel {

// What the lending form holds, as typed and chosen; the defaults are those of a first loan.
struct FormaPrestamo {
    QString monto;
    QString tasa = QStringLiteral("20");
    QString cuotas = QStringLiteral("24");
    QString metodo = QStringLiteral("flat");
    bool quieto = false;
    QString tasaQuieto = QStringLiteral("15");
    QString frecuencia = QStringLiteral("daily");
    std::vector<int> dias{1, 2, 3, 4, 5, 6}; // in the order they were selected
    bool festivos = true;
    std::int64_t redondeo = 100;
    QString fecha; // ISO date of the loan
};

// The rate in basis points of a typed percentage ("2,5" gives 250), rounded half away from zero;
// none for text that is not a number, a negative, a non-finite or an absurdly large number.
std::optional<std::int64_t> tasaBps(const QString& texto);

// The terms of the form, or none while something is missing.
std::optional<CreditTerms> terminosDe(const FormaPrestamo& forma);

// The preview: a plan (empty for an interest-only loan, with its monthly interest) or the message
// that says what is wrong.
struct VistaPrevia {
    std::optional<Schedule> plan;
    std::optional<std::int64_t> interesMes;
    QString mensaje;
};
VistaPrevia vistaPrevia(const FormaPrestamo& forma);

// The meta entry "condiciones" of the form (the amount and the date are never stored).
std::string condicionesDe(const FormaPrestamo& forma);
// Puts the stored terms into `forma`; what cannot be read, or lies outside the allowed values,
// leaves the form's own value.
void aplicarCondiciones(FormaPrestamo& forma, const std::string& texto);

} // namespace tamarel
