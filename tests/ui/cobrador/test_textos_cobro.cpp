// How a payment reads on the credit screen: when it was paid (one Bogotá reading for both the
// date and the time), how, and its marks.
#include <gtest/gtest.h>

#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/pago_texto.h"

namespace tamarel {
namespace {

struct CasoHora {
    const char* pagadoEn;
    const char* texto;
};

class FechaHoraPago : public ::testing::TestWithParam<CasoHora> {};

TEST_P(FechaHoraPago, LeeFechaYHoraDeLaMismaHoraDeBogota) {
    EXPECT_EQ(fechaHoraPago(QString::fromUtf8(GetParam().pagadoEn)).toStdString(), GetParam().texto);
}

INSTANTIATE_TEST_SUITE_P(Casos, FechaHoraPago,
                         ::testing::Values(
                             // 20:30 in Bogotá is already the next day in UTC: the date must stay the 10th.
                             CasoHora{"2026-03-11T01:30:00.000Z", "10 mar, 8:30 p. m."},
                             CasoHora{"2026-03-10T04:59:00.000Z", "9 mar, 11:59 p. m."},
                             CasoHora{"2026-03-10T05:00:00.000Z", "10 mar, 12:00 a. m."},
                             CasoHora{"2026-03-10T17:00:00.000Z", "10 mar, 12:00 p. m."},
                             CasoHora{"2026-03-10T20:07:00.123Z", "10 mar, 3:07 p. m."},
                             CasoHora{"2026-01-01T04:05:00.000Z", "31 dic, 11:05 p. m."},
                             CasoHora{"2026-03-10 sin hora", "10 mar"}));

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
                               "10 mar, 10:00 a. m. · Efectivo"},
                      CasoPago{{12000, "nequi", "2026-03-11T01:30:00.000Z", false, false},
                               "10 mar, 8:30 p. m. · Nequi · sin sincronizar"},
                      // Annulled wins over the sync mark.
                      CasoPago{{12000, "otro", "2026-03-10T15:00:00.000Z", true, false},
                               "10 mar, 10:00 a. m. · Otro · anulado"},
                      CasoPago{{12000, "transferencia", "2026-03-10T15:00:00.000Z", true, true},
                               "10 mar, 10:00 a. m. · Transferencia · anulado"}));

} // namespace
} // namespace tamarel
