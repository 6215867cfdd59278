/*
 * Checks the kit's text helpers: money in whole pesos and in thousands, lenient and strict money
 * reading with overflow, strict integer and ISO date readers, the money field filters, dates and
 * twelve-hour times, text bounding, rates and loan conditions, error texts per exception type, and
 * signed amounts. Amounts are int64 pesos. In thousands mode they are shown divided by 1000, with
 * a comma decimal and at most three decimals. The mode is the global valoresEnMiles; tests set it
 * through the Miles guard so each block ends back in whole pesos.
 */
#include <QDateTime>
#include <QTimeZone>
#include <limits>

#include "errors.h"
#include "kit_test.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/messages.h"

using namespace tamarel;

namespace {

// Scoped setter for the thousands mode. The destructor always sets false, not the earlier value,
// so nested guards end in whole pesos when the inner one ends.
struct Miles {
    explicit Miles(bool on) { valoresEnMiles = on; }
    ~Miles() { valoresEnMiles = false; }
};

// One amount with the texts expected from pesos() and pesosCampo() in each mode.
struct MoneyCase {
    std::int64_t monto;
    const char* pesosEnteros;
    const char* pesosMiles;
    const char* campoEnteros;
    const char* campoMiles;
};

TEST(Dinero, pesosYCampoEnAmbosModos) {
    // The field form never groups digits: 1000000 is "1000000" in whole pesos and "1000" in
    // thousands. pesos() groups with dots, puts the minus after "$" and a no-break space, and
    // drops trailing decimal zeros, so 500 in thousands is "0,5". INT64_MIN, whose absolute value
    // has no int64, still prints in full.
    const MoneyCase cases[] = {
        {0, "$\u00A00", "$\u00A00", "0", "0"},
        {500, "$\u00A0500", "$\u00A00,5", "500", "0,5"},
        {1500, "$\u00A01.500", "$\u00A01,5", "1500", "1,5"},
        {12345, "$\u00A012.345", "$\u00A012,345", "12345", "12,345"},
        {1000000, "$\u00A01.000.000", "$\u00A01.000", "1000000", "1000"},
        {-2500, "$\u00A0-2.500", "$\u00A0-2,5", "-2500", "-2,5"},
        {1234567890, "$\u00A01.234.567.890", "$\u00A01.234.567,89", "1234567890", "1234567,89"},
        {INT64_MIN, "$\u00A0-9.223.372.036.854.775.808", "$\u00A0-9.223.372.036.854.775,808",
         "-9223372036854775808", "-9223372036854775,808"},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.monto);
        {
            // Each Miles lives in its own block, so the mode is back to false before the next
            // guard sets it.
            Miles m(false);
            EXPECT_EQ(pesos(c.monto), QString::fromUtf8(c.pesosEnteros));
            EXPECT_EQ(pesosCampo(c.monto), QString::fromUtf8(c.campoEnteros));
        }
        {
            Miles m(true);
            EXPECT_EQ(pesos(c.monto), QString::fromUtf8(c.pesosMiles));
            EXPECT_EQ(pesosCampo(c.monto), QString::fromUtf8(c.campoMiles));
            // Whole pesos whatever the mode.
            EXPECT_EQ(pesosCompletos(c.monto), QString::fromUtf8(c.pesosEnteros));
        }
    }
}

TEST(Dinero, parsePesosEnAmbosModos) {
    struct Case {
        bool miles;
        const char* texto;
        std::int64_t monto;
    };
    // parsePesos skips "$", spaces, dots, a minus and leading zeros, so "-5000" reads 5000. Text
    // without digits reads 0. In thousands mode, decimals past the third round half up: "0,0005"
    // is 0.5 peso and gives 1, while "0,0004" gives 0. A second comma is skipped but its digits
    // are kept, so "1,2,5" reads as 1,25 and gives 1250. One past INT64_MAX in either mode gives
    // 0.
    const Case cases[] = {
        {false, "$\u00A01.234", 1234},
        {false, "", 0},
        {false, ",", 0},
        {false, "-5000", 5000},
        {false, "007", 7},
        {false, "9223372036854775807", INT64_MAX},
        // Too many digits for 64 bits is refused, not wrapped.
        {false, "9223372036854775808", 0},
        {false, "99999999999999999999999", 0},
        {true, "1,5", 1500},
        {true, "12,345", 12345},
        {true, "12", 12000},
        {true, "", 0},
        {true, ",", 0},
        {true, ",5", 500},
        {true, "1,2,5", 1250},
        {true, "-2,5", 2500},
        {true, "0,0005", 1},
        {true, "0,0004", 0},
        {true, "9223372036854775,807", INT64_MAX},
        {true, "9223372036854775,808", 0},
        {true, "99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        Miles m(c.miles);
        EXPECT_EQ(parsePesos(QString::fromUtf8(c.texto)), c.monto);
    }
}

// The one money reader: a text without digits, or whose amount does not fit in 64 bits, is no
// amount (parsePesos reads both as 0).
TEST(Lectores, pesosQueNoCabenNoSonMonto) {
    struct Case {
        bool miles;
        const char* texto;
        std::optional<std::int64_t> monto;
        bool demasiado;
    };
    // leerPesos separates "no amount" (nullopt with pesosDemasiadoGrandes false, as for "" or "$
    // ") from "too big" (nullopt with it true). parsePesos folds both into 0, which is checked
    // through value_or(0).
    const Case cases[] = {
        {false, "$\u00A01.234", 1234, false},
        {false, "", std::nullopt, false},
        {false, "$ ", std::nullopt, false},
        {false, "9223372036854775807", INT64_MAX, false},
        {false, "9223372036854775808", std::nullopt, true},
        {false, "99999999999999999999", std::nullopt, true},
        {true, ",", std::nullopt, false},
        {true, ",5", 500, false},
        {true, "0,0004", 0, false},
        {true, "0,0005", 1, false},
        {true, "999999999999999", 999999999999999000, false},
        {true, "9223372036854775,808", std::nullopt, true},
        {true, "9999999999999999", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        Miles m(c.miles);
        EXPECT_EQ(leerPesos(QString::fromUtf8(c.texto)), c.monto);
        EXPECT_EQ(pesosDemasiadoGrandes(QString::fromUtf8(c.texto)), c.demasiado);
        EXPECT_EQ(parsePesos(QString::fromUtf8(c.texto)), c.monto.value_or(0));
    }
}

TEST(Lectores, enteroEstricto) {
    struct Case {
        QString texto;
        std::optional<std::int64_t> valor;
    };
    // leerEntero trims outer spaces, so " 7 " gives 7. It refuses inner spaces or a NUL, a plus
    // sign, a decimal point, trailing letters, non-ASCII digits and a lone minus. It accepts both
    // ends of the int64 range and refuses one past the maximum.
    const Case cases[] = {
        {QStringLiteral("24"), 24},
        {QStringLiteral(" 7 "), 7},
        {QStringLiteral("-4"), -4},
        {QStringLiteral("007"), 7},
        {QStringLiteral("9223372036854775807"), INT64_MAX},
        {QStringLiteral("-9223372036854775808"), INT64_MIN},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QString::fromUtf16(u"1\0 5", 4), std::nullopt},
        {QStringLiteral("1 5"), std::nullopt},
        {QStringLiteral("+3"), std::nullopt},
        {QStringLiteral("1.5"), std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
        {QString::fromUtf8("\u0663"), std::nullopt}, // an Arabic-Indic three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(leerEntero(c.texto), c.valor);
    }
}

TEST(Lectores, fechaIsoEstricta) {
    struct Case {
        const char* texto;
        std::optional<QDate> fecha;
    };
    // Only yyyy-MM-dd with two-digit month and day, naming a real date, is read: 2024-02-29 is a
    // leap day, but 2026-02-29 and 2026-04-31 do not exist. Slashes, a one-digit month, a time
    // part and a leading space are refused. fechaDeIso returns a null QDate where leerFechaIso
    // returns nullopt.
    const Case cases[] = {
        {"2024-02-29", QDate(2024, 2, 29)}, {"2026-03-10", QDate(2026, 3, 10)},
        {"2026-02-29", std::nullopt},       {"2026-04-31", std::nullopt},
        {"2026-13-01", std::nullopt},       {"2026-00-10", std::nullopt},
        {"2026-03-00", std::nullopt},       {"2026/03/10", std::nullopt},
        {"2026-3-10", std::nullopt},        {"2026-03-10T00:00:00Z", std::nullopt},
        {" 2026-03-10", std::nullopt},      {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(leerFechaIso(QString::fromUtf8(c.texto)), c.fecha);
        EXPECT_EQ(fechaDeIso(QString::fromUtf8(c.texto)), c.fecha.value_or(QDate()));
    }
}

TEST(Dinero, elModoSeLeeEnCadaLlamada) {
    // The same call prints differently once Miles(true) is set, so pesos() takes the mode at each
    // call, not once.
    EXPECT_EQ(pesos(1500), QStringLiteral("$\u00A01.500"));
    Miles m(true);
    EXPECT_EQ(pesos(1500), QStringLiteral("$\u00A01,5"));
}

TEST(Dinero, filtrosDeLosCamposDeDinero) {
    struct Case {
        bool miles;
        const char* escrito;
        const char* queda;
    };
    // These filters cut a whole string at the first dot ("1.500" gives "1") and at a second comma
    // ("12,34,5" gives "12,34"). Typed key by key, as in the field tests, a dot is only dropped
    // and the following keys still arrive, so "1.5" ends as "15".
    const Case cases[] = {
        {false, "1a2.3", "123"},     {false, "-500", "500"},     {true, "12,345", "12,345"},
        {true, "12,3456", "12,345"}, {true, "12,34,5", "12,34"}, {true, "1.500", "1"},
        {true, ",5", ",5"},          {true, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escrito);
        Miles m(c.miles);
        QString t = QString::fromUtf8(c.escrito);
        // The filters run in their listed order, each on the previous one's output.
        for (const FiltroTexto& f : formatoPesos())
            t = f(t);
        EXPECT_EQ(t, QString::fromUtf8(c.queda));
    }
}

TEST(Fechas, cortaYLarga) {
    // The short form has no leading zero and an abbreviated month; the long form adds the year.
    EXPECT_EQ(fechaCorta(QStringLiteral("2024-03-05")), QStringLiteral("5 mar"));
    EXPECT_EQ(fechaLarga(QStringLiteral("2024-03-05")), QStringLiteral("5 mar 2024"));
    EXPECT_EQ(fechaCorta(QStringLiteral("2023-12-31")), QStringLiteral("31 dic"));
    EXPECT_EQ(fechaLarga(QStringLiteral("2025-01-10")), QStringLiteral("10 ene 2025"));
}

TEST(Fechas, horaEnDoceHoras) {
    // The tests run with TZ=UTC, so local time is the timestamp's UTC time.
    struct Case {
        const char* ts;
        const char* hora;
    };
    // Midnight shows as 12:00 a. m. and the noon hour as 12:05 p. m. Timestamps with no fraction,
    // milliseconds or microseconds all parse. Text that does not parse gives an empty string.
    const Case cases[] = {
        {"2024-03-05T00:00:00.000Z", "12:00 a. m."}, {"2024-03-05T00:30:00.000Z", "12:30 a. m."},
        {"2024-03-05T11:59:00.000Z", "11:59 a. m."}, {"2024-03-05T12:05:00.000Z", "12:05 p. m."},
        {"2024-03-05T15:07:00Z", "3:07 p. m."},      {"2024-03-05T23:00:00.123456Z", "11:00 p. m."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ts);
        EXPECT_EQ(hora(QString::fromUtf8(c.ts)), QString::fromUtf8(c.hora));
    }
    EXPECT_EQ(hora(QStringLiteral("no es una hora")), QString());
}

TEST(Textos, acotarTextoCortaLoLargoSinPartirUnPar) {
    const QString corto = QStringLiteral("Ana");
    EXPECT_EQ(acotarTexto(corto, 3), corto);
    // With no limit argument the result has exactly kTextoMostradoMaximo units, ellipsis included.
    EXPECT_EQ(acotarTexto(QString(2'000'000, QLatin1Char('a'))).size(), kTextoMostradoMaximo);
    // The limit counts the ellipsis: 4 leaves "abc" plus U+2026.
    EXPECT_EQ(acotarTexto(QStringLiteral("abcdef"), 4), QStringLiteral("abc\u2026"));
    // "ab😀cd": the emoji is two UTF-16 units at 2 and 3; a cut after 3 units keeps neither half.
    const QString conPar = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("cd");
    EXPECT_EQ(acotarTexto(conPar, 4), QStringLiteral("ab\u2026"));
}

TEST(Tasas, porcentaje) {
    // The argument is in basis points: 2000 is "20 %" and 5 is "0,05 %". Decimals use a comma,
    // trailing zeros are dropped, and a space comes before the sign.
    const std::pair<std::int64_t, const char*> cases[] = {
        {2000, "20 %"}, {1250, "12,5 %"},   {1234, "12,34 %"}, {5, "0,05 %"},
        {0, "0 %"},     {100000, "1000 %"}, {10, "0,1 %"},
    };
    for (const auto& [bps, texto] : cases)
        EXPECT_EQ(porcentaje(bps), QString::fromUtf8(texto)) << bps;
}

TEST(Tasas, condiciones) {
    struct Case {
        const char* frecuencia;
        const char* metodo;
        int cuotas;
        std::int64_t bps;
        const char* texto;
    };
    // Instalment methods show the count and a frequency word, and an unknown frequency reads as
    // monthly; the rate is not shown. The "quieto" method ignores the count and shows the rate as
    // monthly, formatted as by porcentaje.
    const Case cases[] = {
        {"daily", "flat", 24, 2000, "24 cuotas diarias"},
        {"weekly", "flat", 12, 2000, "12 cuotas semanales"},
        {"biweekly", "declining", 6, 1500, "6 cuotas quincenales"},
        {"monthly", "flat", 3, 1000, "3 cuotas mensuales"},
        {"otra", "flat", 2, 1000, "2 cuotas mensuales"},
        {"weekly", "quieto", 1, 1500, "Préstamo quieto · 15 % mensual"},
        {"daily", "quieto", 0, 1250, "Préstamo quieto · 12,5 % mensual"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(condiciones(QString::fromUtf8(c.frecuencia), QString::fromUtf8(c.metodo), c.cuotas, c.bps),
                  QString::fromUtf8(c.texto));
}

TEST(Mensajes, errorTextPorTipoDeError) {
    // Wraps any value in an exception_ptr, so a plain int can be passed too.
    auto of = [](auto e) { return errorText(std::make_exception_ptr(e)); };
    // Server messages pass through as they are, and an empty one gives an empty string. Offline
    // and expired-session errors have fixed texts. ArgumentError, std::out_of_range and
    // LocalStoreException show their own message. std::out_of_range keeps its text although it
    // derives from std::logic_error, which, like runtime_error, an int or a null pointer, gets the
    // generic text.
    EXPECT_EQ(of(ApiException(409, "duplicado", "Ese cliente ya existe.")),
              QStringLiteral("Ese cliente ya existe."));
    EXPECT_EQ(of(ApiException(500, "x", "")), QString());
    EXPECT_EQ(of(OfflineException()),
              QStringLiteral("Sin conexión con el servidor. Revise internet e intente de nuevo."));
    EXPECT_EQ(of(SessionExpiredException()), QStringLiteral("La sesión venció. Inicie sesión de nuevo."));
    EXPECT_EQ(of(ArgumentError("El monto debe ser de al menos $\u00A01.")),
              QStringLiteral("El monto debe ser de al menos $\u00A01."));
    EXPECT_EQ(of(std::out_of_range("Cuota fuera de rango")), QStringLiteral("Cuota fuera de rango"));
    EXPECT_EQ(of(LocalStoreException("El disco de este equipo está lleno.")),
              QStringLiteral("El disco de este equipo está lleno."));
    EXPECT_EQ(of(std::logic_error("estado")), QStringLiteral("Ocurrió un error inesperado."));
    EXPECT_EQ(of(std::runtime_error("formato")), QStringLiteral("Ocurrió un error inesperado."));
    EXPECT_EQ(of(42), QStringLiteral("Ocurrió un error inesperado."));
    EXPECT_EQ(errorText(std::exception_ptr()), QStringLiteral("Ocurrió un error inesperado."));
}

// One form for every signed amount: the sign, then pesos() of the absolute value, no blank between.
TEST(Dinero, conSigno) {
    // Zero counts as positive by default and takes "+". A false second argument gives zero the
    // U+2212 minus used for negatives. INT64_MIN prints its magnitude in full.
    EXPECT_EQ(pesosConSigno(5000), QStringLiteral("+") + pesos(5000));
    EXPECT_EQ(pesosConSigno(5000), QStringLiteral("+$\u00A05.000"));
    EXPECT_EQ(pesosConSigno(0), QStringLiteral("+$\u00A00"));
    EXPECT_EQ(pesosConSigno(-5000), QStringLiteral("\u2212$\u00A05.000"));
    EXPECT_EQ(pesosConSigno(0, false), QStringLiteral("\u2212$\u00A00"));
    EXPECT_EQ(pesosConSigno(-5000, false), QStringLiteral("\u2212$\u00A05.000"));
    EXPECT_EQ(pesosConSigno(std::numeric_limits<std::int64_t>::min()),
              QStringLiteral("\u2212$\u00A09.223.372.036.854.775.808"));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
