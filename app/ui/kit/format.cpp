/*
 * Turns whole-peso amounts (int64) into text and back, following the global `valoresEnMiles` mode:
 * in whole pesos they are grouped with "." ("1.500"); in thousands they get up to three decimals
 * after "," ("1,5"). Display goes through `magnitud`, which takes the absolute value without
 * overflow, then `cifraSinSigno` with its helpers `agrupado` and `decimalesMiles`, and the sign is
 * added last. `leerPesos` reads text in the same mode, exactly, with overflow checks, and
 * `formatoPesos` gives the matching input filter. Each function reads the mode when it is called,
 * so text made before a mode change must be made again. Date, time and percentage formatting and
 * text clipping complete the file.
 */
#include "ui/kit/format.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>

#include "platform/textos_fecha.h"

namespace tamarel {

// Starts in whole pesos.
bool valoresEnMiles = false;

namespace {

// |v| without overflow, also for the most negative value.
std::uint64_t magnitud(std::int64_t v) {
    // Negates in unsigned arithmetic: INT64_MIN gives 2^63, which fits in 64 unsigned bits.
    return v < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Digits grouped in threes with "." (the es_CO grouping).
QString agrupado(std::uint64_t v) {
    QString digitos = QString::number(v);
    QString out;
    // For 1234567, n = 7, so dots go before index 1 and index 4, giving "1.234.567".
    const int n = digitos.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digitos[i];
    }
    return out;
}

// The three decimals of v / 1000 without trailing zeros ("" when v is a multiple of 1000).
QString decimalesMiles(std::uint64_t v) {
    // 1500 gives "500", then "5"; 2000 gives "000", then "".
    QString frac = QStringLiteral("%1").arg(v % 1000, 3, 10, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    return frac;
}

// Reads a run of ASCII digits into `out`; false when empty or too big for 64 bits.
bool leerDigitos(const QString& digitos, std::uint64_t& out) {
    if (digitos.isEmpty())
        return false;
    std::uint64_t v = 0;
    for (QChar c : digitos) {
        const auto d = static_cast<std::uint64_t>(c.unicode() - u'0');
        // v * 10 + d stays within 64 bits only while v <= (UINT64_MAX - d) / 10; integer division
        // keeps this test exact.
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// The amount's digits in the current mode, without its sign.
QString cifraSinSigno(std::uint64_t m) {
    if (!valoresEnMiles)
        return agrupado(m);
    // In thousands mode 1234567 gives "1.234" and ",567", so "1.234,567"; 2000 gives "2".
    QString texto = agrupado(m / 1000);
    const QString frac = decimalesMiles(m);
    if (!frac.isEmpty())
        texto += QLatin1Char(',') + frac;
    return texto;
}

} // namespace

QString pesosCompletos(std::int64_t monto) {
    return QStringLiteral("$\u00A0") + (monto < 0 ? QStringLiteral("-") : QString()) +
           agrupado(magnitud(monto));
}

QString pesos(std::int64_t monto) {
    // "#,##0.###" rounds -0,0001 to "-0"; whole pesos never give a nonzero amount below 0,001 mil.
    return QStringLiteral("$\u00A0") + (monto < 0 ? QStringLiteral("-") : QString()) +
           cifraSinSigno(magnitud(monto));
}

QString pesosAbsolutos(std::int64_t monto) {
    return QStringLiteral("$\u00A0") + cifraSinSigno(magnitud(monto));
}

QString pesosCampo(std::int64_t monto) {
    const QString signo = monto < 0 ? QStringLiteral("-") : QString();
    const std::uint64_t m = magnitud(monto);
    // No grouping, so the text reads back through `leerPesos`: 1500 gives "1500", and in thousands
    // mode "1,5".
    if (!valoresEnMiles)
        return signo + QString::number(m);
    QString texto = QString::number(m / 1000);
    const QString frac = decimalesMiles(m);
    if (!frac.isEmpty())
        texto += QLatin1Char(',') + frac;
    return signo + texto;
}

std::optional<std::int64_t> leerPesos(const QString& texto) {
    // Every non-digit is dropped, so "1.500" and "$ 1500" both read 1500. A "-" is dropped too, so
    // the result is never negative.
    if (!valoresEnMiles) {
        QString digitos;
        for (QChar c : texto)
            if (c >= u'0' && c <= u'9')
                digitos += c;
        std::uint64_t v = 0;
        if (!leerDigitos(digitos, v) || v > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    // Thousands: the first "," is the decimal mark, any further one is dropped. The number is
    // read exactly as decimal digits, so no binary rounding creeps into the pesos.
    QString entera, fraccion;
    bool coma = false;
    for (QChar c : texto) {
        if (c == u',') {
            coma = true;
        } else if (c >= u'0' && c <= u'9') {
            (coma ? fraccion : entera) += c;
        }
    }
    if (entera.isEmpty() && fraccion.isEmpty())
        return std::nullopt;
    std::uint64_t parteEntera = 0;
    if (!entera.isEmpty() && !leerDigitos(entera, parteEntera))
        return std::nullopt;
    std::uint64_t milesimas = 0;
    // Missing decimals count as zeros: "1,5" gives 500 thousandths, so 1500 pesos. ",0005" rounds
    // up to 1.
    for (int i = 0; i < 3; ++i)
        milesimas = milesimas * 10 + (i < fraccion.size() ? fraccion[i].unicode() - u'0' : 0);
    // Halves away from zero: the fourth decimal decides.
    if (fraccion.size() > 3 && fraccion[3] >= u'5')
        ++milesimas;
    constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
    // parteEntera * 1000 + milesimas must not pass INT64_MAX; milesimas is at most 1000 after
    // rounding.
    if (parteEntera > (kMax - milesimas) / 1000)
        return std::nullopt;
    return static_cast<std::int64_t>(parteEntera * 1000 + milesimas);
}

std::int64_t parsePesos(const QString& texto) {
    return leerPesos(texto).value_or(0);
}

bool pesosDemasiadoGrandes(const QString& texto) {
    const bool digitos =
        std::any_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // A text with no digits is no amount, but it is not too big either.
    return digitos && !leerPesos(texto);
}

std::optional<std::int64_t> leerEntero(const QString& texto) {
    QStringView t = QStringView(texto).trimmed();
    const bool negativo = t.startsWith(u'-');
    if (negativo)
        t = t.mid(1);
    if (t.isEmpty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c.unicode() - u'0');
        // The most negative value has one more unit than the most positive.
        const std::uint64_t tope = static_cast<std::uint64_t>(INT64_MAX) + (negativo ? 1 : 0);
        if (v > (tope - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    if (negativo)
        return v == 0 ? 0 : -static_cast<std::int64_t>(v - 1) - 1;
    return static_cast<std::int64_t>(v);
}

std::vector<FiltroTexto> formatoPesos() {
    if (!valoresEnMiles) {
        return {[](const QString& t) {
            QString out;
            for (QChar c : t)
                if (c >= u'0' && c <= u'9')
                    out += c;
            return out;
        }};
    }
    return {[](const QString& t) {
        // The longest leading part matching ^\d*,?\d{0,3}; the rest of the text is dropped.
        int n = 0;
        bool coma = false;
        int decimales = 0;
        // "12,3456" keeps "12,345"; "1a2" keeps "1", since the first character outside the pattern
        // ends the kept part.
        for (QChar c : t) {
            if (c >= u'0' && c <= u'9') {
                if (coma && decimales == 3)
                    break;
                if (coma)
                    ++decimales;
            } else if (c == u',' && !coma) {
                coma = true;
            } else {
                break;
            }
            ++n;
        }
        return t.left(n);
    }};
}

QString fechaCorta(const QString& isoFecha) {
    const QStringList partes = isoFecha.split(QLatin1Char('-'));
    if (partes.size() < 3)
        return isoFecha;
    bool okMes = false, okDia = false;
    const int mes = partes[1].toInt(&okMes);
    // Only the first two characters of the day part are read, so a timestamp such as
    // "2024-03-05T10:00" still gives day 5. An unreadable date comes back unchanged.
    const int dia = partes[2].left(2).toInt(&okDia);
    if (!okMes || !okDia || mes < 1 || mes > 12)
        return isoFecha;
    return diaYMes(dia, mes);
}

QString fechaLarga(const QString& isoFecha) {
    // The year is the first four characters of the ISO text.
    return fechaCorta(isoFecha) + QLatin1Char(' ') + isoFecha.left(4);
}

QString hora(const QString& isoTimestamp) {
    // Tried with milliseconds first, then without.
    QDateTime t = QDateTime::fromString(isoTimestamp, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(isoTimestamp, Qt::ISODate);
    if (!t.isValid())
        return QString();
    return horaDelDia(t.toLocalTime().time());
}

QString porcentaje(std::int64_t tasaBps) {
    const std::uint64_t m = magnitud(tasaBps);
    QString texto = QString::number(m / 100);
    // 1250 gives "12,5 %"; 1205 gives "12,05 %"; 1200 gives "12 %". Only one trailing zero can
    // occur, since m % 100 is not zero here.
    if (m % 100 != 0) {
        QString frac = QStringLiteral("%1").arg(m % 100, 2, 10, QLatin1Char('0'));
        if (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        texto += QLatin1Char(',') + frac;
    }
    return (tasaBps < 0 ? QStringLiteral("-") : QString()) + texto + QStringLiteral(" %");
}

QString condiciones(const QString& frecuencia, const QString& metodo, int numCuotas, std::int64_t tasaBps) {
    // An interest-only credit ignores the frequency and the number of installments.
    if (metodo == QLatin1String("quieto"))
        return QStringLiteral("Préstamo quieto · ") + porcentaje(tasaBps) + QStringLiteral(" mensual");
    QString cada;
    if (frecuencia == QLatin1String("daily"))
        cada = QStringLiteral("diarias");
    else if (frecuencia == QLatin1String("weekly"))
        cada = QStringLiteral("semanales");
    else if (frecuencia == QLatin1String("biweekly"))
        cada = QStringLiteral("quincenales");
    else
        cada = QStringLiteral("mensuales");
    return QString::number(numCuotas) + QStringLiteral(" cuotas ") + cada;
}

QString pesosConSigno(std::int64_t monto) {
    // Zero counts as money that came in, so it reads "+$ 0".
    return pesosConSigno(monto, monto >= 0);
}

QString pesosConSigno(std::int64_t monto, bool entra) {
    return (entra ? QStringLiteral("+") : QStringLiteral("\u2212")) + pesosAbsolutos(monto);
}

QString acotarTexto(const QString& texto, int maximo) {
    if (maximo < 1 || texto.size() <= maximo)
        return texto;
    // One character is kept back for "…", so the result has exactly `maximo` characters: "abcdef"
    // with maximo 5 gives "abcd…". A high surrogate at the cut is dropped with its pair.
    int corte = maximo - 1;
    if (corte > 0 && texto.at(corte - 1).isHighSurrogate())
        --corte;
    return texto.left(corte) + QChar(0x2026);
}

} // namespace tamarel
