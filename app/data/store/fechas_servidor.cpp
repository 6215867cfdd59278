/*
 * Parses the store's date and time texts strictly into numbers. fechaIso checks the exact
 * YYYY-MM-DD shape, then round-trips the text through dayNumber and isoFromDayNumber to reject
 * impossible days. instanteIso uses fechaIso for the date part, then reads the clock, an optional
 * fraction and the zone into UTC seconds and nanoseconds. antesQue orders texts through
 * instanteIso, and diasDeCobro reads weekday lists through montoExacto.
 */
#include "data/store/fechas_servidor.h"

#include "domain/schedule.h"
#include "montos_servidor.h"

namespace tamarel {

namespace {

// No bounds check is made here: the caller must first make sure that desde + cuantos fits inside
// texto.
bool digitos(std::string_view texto, std::size_t desde, std::size_t cuantos) {
    for (std::size_t k = desde; k < desde + cuantos; ++k) {
        if (texto[k] < '0' || texto[k] > '9') {
            return false;
        }
    }
    return true;
}

// Assumes digitos has already accepted the same range. At most nine digits are read, so the int
// cannot overflow.
int numero(std::string_view texto, std::size_t desde, std::size_t cuantos) {
    int valor = 0;
    for (std::size_t k = desde; k < desde + cuantos; ++k) {
        valor = valor * 10 + (texto[k] - '0');
    }
    return valor;
}

} // namespace

std::optional<std::int64_t> fechaIso(std::string_view texto) noexcept {
    if (texto.size() != 10 || texto[4] != '-' || texto[7] != '-' || !digitos(texto, 0, 4) ||
        !digitos(texto, 5, 2) || !digitos(texto, 8, 2)) {
        return std::nullopt;
    }
    // Any throw from the calendar becomes none, which keeps the noexcept promise.
    try {
        // The calendar carries a day past its month over; a real day comes back written as it was.
        const std::int64_t dia = dayNumber(texto);
        // For example, "2026-11-31" is written back as a December date, so it is refused.
        if (isoFromDayNumber(dia) != texto) {
            return std::nullopt;
        }
        return dia;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Instante> instanteIso(std::string_view texto) noexcept {
    // 2026-12-17T10:00:00
    if (texto.size() < 20 || texto[10] != 'T' || texto[13] != ':' || texto[16] != ':' ||
        !digitos(texto, 11, 2) || !digitos(texto, 14, 2) || !digitos(texto, 17, 2)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> dia = fechaIso(texto.substr(0, 10));
    const int horas = numero(texto, 11, 2);
    const int minutos = numero(texto, 14, 2);
    const int segundos = numero(texto, 17, 2);
    if (!dia || horas > 23 || minutos > 59 || segundos > 59) {
        return std::nullopt;
    }
    // Position 19 holds either "." or the start of the zone; the size check of 20 guarantees it
    // can be read.
    std::size_t k = 19;
    std::int32_t nanos = 0;
    if (texto[k] == '.') {
        const std::size_t inicio = ++k;
        while (k < texto.size() && texto[k] >= '0' && texto[k] <= '9') {
            ++k;
        }
        const std::size_t cifras = k - inicio;
        if (cifras == 0 || cifras > 9) {
            return std::nullopt;
        }
        nanos = numero(texto, inicio, cifras);
        // The fraction is scaled to nanoseconds: ".5" gives 500000000 and ".123" gives 123000000.
        for (std::size_t c = cifras; c < 9; ++c) {
            nanos *= 10;
        }
    }
    std::int64_t desfase = 0;
    const std::string_view zona = texto.substr(k);
    // A missing zone, or any text left after the offset, fails the size check of 6.
    if (zona != "Z") {
        if (zona.size() != 6 || (zona[0] != '+' && zona[0] != '-') || zona[3] != ':' ||
            !digitos(zona, 1, 2) || !digitos(zona, 4, 2) || numero(zona, 1, 2) > 23 ||
            numero(zona, 4, 2) > 59) {
            return std::nullopt;
        }
        // The offset is subtracted to reach UTC: "10:00:00+02:00" gives desfase 7200 and names
        // 08:00:00Z.
        desfase = (numero(zona, 1, 2) * 3600 + numero(zona, 4, 2) * 60) * (zona[0] == '+' ? 1 : -1);
    }
    return Instante{*dia * 86400 + horas * 3600 + minutos * 60 + segundos - desfase, nanos};
}

bool antesQue(std::string_view a, std::string_view b) noexcept {
    const std::optional<Instante> x = instanteIso(a);
    const std::optional<Instante> y = instanteIso(b);
    if (x && y) {
        return *x < *y;
    }
    if (x || y) {
        return x.has_value();
    }
    // Each branch keeps a strict weak ordering, so this can serve as a sort comparator.
    return a < b;
}

// An empty array gives an empty list rather than none. Order and duplicates are kept as sent, and
// a single bad entry refuses the whole list.
std::optional<std::vector<int>> diasDeCobro(const nlohmann::ordered_json& valor) {
    if (!valor.is_array()) {
        return std::nullopt;
    }
    std::vector<int> dias;
    for (const nlohmann::ordered_json& dia : valor) {
        const std::optional<std::int64_t> d = montoExacto(dia);
        if (!d || *d < 1 || *d > 7) {
            return std::nullopt;
        }
        dias.push_back(static_cast<int>(*d));
    }
    return dias;
}

} // namespace tamarel
