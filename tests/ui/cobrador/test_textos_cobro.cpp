// How a payment reads on the credit screen: when it was paid (one reading in the device's local
// time for both the date and the time), how, and its marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/pago_texto.h"

namespace tamarel {
namespace {

// The device's time zone for one case (POSIX form, so no zone database is needed); the tests run
// with TZ=UTC and get it back afterwards.
class ZonaDelEquipo {
public:
    explicit ZonaDelEquipo(const char* tz) : _antes(std::getenv("TZ") ? std::getenv("TZ") : "") {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZonaDelEquipo() {
        setenv("TZ", _antes.c_str(), 1);
        tzset();
    }

private:
    std::string _antes;
};

struct CasoHora {
    const char* tz;
    const char* pagadoEn;
    const char* texto;
};

class FechaHoraPago : public ::testing::TestWithParam<CasoHora> {};

TEST_P(FechaHoraPago, LeeFechaYHoraEnLaHoraLocalDelEquipo) {
    ZonaDelEquipo zona(GetParam().tz);
    EXPECT_EQ(fechaHoraPago(QString::fromUtf8(GetParam().pagadoEn)).toStdString(), GetParam().texto);
}

INSTANTIATE_TEST_SUITE_P(Casos, FechaHoraPago,
                         ::testing::Values(
                             // 22:30 at UTC-3 is already the next day in UTC: the date must stay the 10th.
                             CasoHora{"<-03>3", "2026-03-11T01:30:00.000Z", "10 mar, 10:30 p. m."},
                             CasoHora{"<-03>3", "2026-03-10T02:59:00.000Z", "9 mar, 11:59 p. m."},
                             CasoHora{"<-03>3", "2026-03-10T03:00:00.000Z", "10 mar, 12:00 a. m."},
                             CasoHora{"<-03>3", "2026-03-10T15:00:00.000Z", "10 mar, 12:00 p. m."},
                             // East of UTC the local day runs ahead of the UTC one.
                             CasoHora{"<+09>-9", "2026-03-10T20:07:00.123Z", "11 mar, 5:07 a. m."},
                             CasoHora{"<+09>-9", "2025-12-31T14:05:00.000Z", "31 dic, 11:05 p. m."},
                             CasoHora{"<-05>5", "2026-01-01T04:05:00.000Z", "31 dic, 11:05 p. m."},
                             CasoHora{"UTC", "2026-03-11T01:30:00.000Z", "11 mar, 1:30 a. m."},
                             CasoHora{"<-03>3", "2026-03-10 sin hora", "10 mar"}));

TEST(NombreMedio, NombraLosTresMediosYLoDemasEsOtro) {
    EXPECT_EQ(nombreMedio(QStringLiteral("efectivo")), QStringLiteral("Efectivo"));
    EXPECT_EQ(nombreMedio(QStringLiteral("nequi")), QStringLiteral("Nequi"));
    EXPECT_EQ(nombreMedio(QStringLiteral("transferencia")), QStringLiteral("Transferencia"));
    EXPECT_EQ(nombreMedio(QStringLiteral("otro")), QStringLiteral("Otro"));
    EXPECT_EQ(nombreMedio(QStringLiteral("renovacion")), QStringLiteral("Otro"));
}

struct CasoPago {
    PagoLocal pago;
    const char* texto;
};

class SubtituloPago : public ::testing::TestWithParam<CasoPago> {};

TEST_P(SubtituloPago, MarcaAnuladoOSinSincronizar) {
    EXPECT_EQ(CreditoScreen::subtituloPago(GetParam().pago).toStdString(), GetParam().texto);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SubtituloPago,
    ::testing::Values(CasoPago{{12000, "efectivo", "2026-03-10T15:00:00.000Z", false, true},
                               "10 mar, 3:00 p. m. · Efectivo"},
                      CasoPago{{12000, "nequi", "2026-03-11T01:30:00.000Z", false, false},
                               "11 mar, 1:30 a. m. · Nequi · sin sincronizar"},
                      // Annulled wins over the sync mark.
                      CasoPago{{12000, "otro", "2026-03-10T15:00:00.000Z", true, false},
                               "10 mar, 3:00 p. m. · Otro · anulado"},
                      CasoPago{{12000, "transferencia", "2026-03-10T15:00:00.000Z", true, true},
                               "10 mar, 3:00 p. m. · Transferencia · anulado"}));

} // namespace
} // namespace tamarel
