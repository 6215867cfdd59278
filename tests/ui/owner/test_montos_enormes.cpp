// Typed input that does not fit: an amount beyond 64 bits is no amount, and the owner's readers of
// dates and amounts are the kit's strict ones.
#include <QLineEdit>

#include "owner_fixture.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/owner/cierres_dueno.h"
#include "ui/owner/credito_admin_screen.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

// The fixture serves any credit path the same credit, whose account shows a balance of 100000, and
// answers every credit POST with an empty object. TearDown puts `valoresEnMiles` back to false
// because the test changes that flag and later tests would otherwise start in thousands mode.
class MontosEnormes : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        responder("GET", "/creditos/.*",
                  Json{{"id", "k1"},
                       {"cliente", "Ana"},
                       {"estado", "activo"},
                       {"capital", 20000},
                       {"total", 20000},
                       {"pagos", Json::array()},
                       {"ajustes", Json::array()},
                       {"estadoCuenta", Json{{"installments", Json::array()}, {"balance", 100000}}}});
        // Any save would be answered and recorded here, so the loop over `server->requests()` at
        // the end can prove that no POST reached a credit path.
        responder("POST", "/creditos/.*", Json::object());
    }
    void TearDown() override {
        valoresEnMiles = false;
        OwnerTest::TearDown();
    }
};

// "Ajustar", "Nuevo capital" and "Nuevo interés pendiente del mes": twenty typed digits (sixteen in
// thousands mode) used to read as 0 and enable "Guardar", which sent the debt down to nothing.
TEST_F(MontosEnormes, UnMontoQueNoCabeNoHabilitaGuardar) {
    auto* c = new CreditoAdminScreen(QStringLiteral("k1"));
    nav->resetTo(c);
    ASSERT_TRUE(esperarQue([c] { return c->credito() != nullptr; }));
    // `grande` does not fit in 64 bits and `cabe` does. Twenty nines is about 1e20, above the
    // int64 maximum of about 9.22e18. In thousands mode, sixteen nines times 1000 is about 1e19,
    // also above it.
    struct Caso {
        bool miles;
        const char* grande;
        const char* cabe;
    };
    for (const Caso& caso :
         {Caso{false, "99999999999999999999", "80000"}, Caso{true, "9999999999999999", "80"}})
        for (const char* tipo : {"total", "capital", "interes"}) {
            SCOPED_TRACE(std::string(tipo) + (caso.miles ? " en miles" : ""));
            valoresEnMiles = caso.miles;
            // Each case opens the adjust panel for one kind ("total", "capital", "interes") with
            // 100000 as its starting value.
            ejecutar(c, c->ajustar(QString::fromLatin1(tipo), 100000));
            ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("confirmar") != nullptr; }));
            auto* campo = enPanel<PesosField>("valor");
            // keyClicks types one character at a time, so the field reads and judges the text
            // after every keystroke, not only once at the end.
            QTest::keyClicks(campo->edit(), QString::fromLatin1(caso.grande));
            EXPECT_EQ(campo->text(), QString::fromLatin1(caso.grande)) << "the field kept what was typed";
            EXPECT_FALSE(enPanel<QPushButton>("confirmar")->isEnabled());
            EXPECT_EQ(campo->problema(), QStringLiteral("El monto es demasiado grande."));
            // Setting the fitting text and then the oversized one again checks that the button and
            // the problem text follow the latest text in both directions.
            campo->setText(QString::fromLatin1(caso.cabe));
            EXPECT_TRUE(enPanel<QPushButton>("confirmar")->isEnabled());
            EXPECT_TRUE(campo->problema().isEmpty());
            campo->setText(QString::fromLatin1(caso.grande));
            EXPECT_FALSE(enPanel<QPushButton>("confirmar")->isEnabled()) << "the screen's own check passes";
            // The panel is closed before the next case so that `enPanel` finds the widgets of the
            // new panel and not those of this one.
            panel()->dismiss();
            ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
        }
    // `rfind(prefix, 0) == 0` is a starts-with test: no POST to any path under /creditos may have
    // been sent by any case.
    for (const auto& r : server->requests())
        EXPECT_FALSE(r.method == "POST" && r.path.rfind("/creditos", 0) == 0) << r.path;
}

TEST(LectoresDueno, FechasYMontosSonLosDelKit) {
    struct Fecha {
        const char* texto;
        bool esDia;
    };
    // 2024-02-29 is a real leap day and 2026-02-29 is not. A full ISO timestamp is accepted, while
    // month 13, month 00, slashes and an unpadded month are refused.
    for (const Fecha& f : {Fecha{"2024-02-29", true}, Fecha{"2026-03-10T15:00:00.000Z", true},
                           Fecha{"2026-02-29", false}, Fecha{"2026-13-01", false}, Fecha{"2026-00-10", false},
                           Fecha{"2026/03/10", false}, Fecha{"2026-3-10", false}, Fecha{"", false}}) {
        SCOPED_TRACE(f.texto);
        EXPECT_EQ(owner::diaDe(QString::fromLatin1(f.texto)).has_value(), f.esDia);
    }
    // `diaDe` yields a day count whose differences are calendar days: in leap 2024, Feb 28 to Mar
    // 1 passes through Feb 29, giving 2. `value_or(0)` keeps the subtraction defined if either
    // read fails.
    EXPECT_EQ(owner::diaDe(QStringLiteral("2024-03-01")).value_or(0) -
                  owner::diaDe(QStringLiteral("2024-02-28")).value_or(0),
              2);

    struct Monto {
        bool miles;
        const char* texto;
        std::optional<std::int64_t> monto;
    };
    // The owner's count reads its fields as every form does.
    uiApp();
    // In thousands mode a comma starts the decimals: "0,0004" is 0.4 pesos and reads 0, while
    // "0,0005" is 0.5 and reads 1, so a half rounds up. An empty field reads no amount at all.
    for (const Monto& m : {Monto{true, "0,0004", 0}, Monto{true, "0,0005", 1}, Monto{true, "", std::nullopt},
                           Monto{true, "9999999999999999", std::nullopt}, Monto{false, "150", 150},
                           Monto{false, "99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(m.texto);
        valoresEnMiles = m.miles;
        PesosField campo(QStringLiteral("Efectivo contado"));
        campo.setText(QString::fromLatin1(m.texto));
        EXPECT_EQ(campo.montoLeido(), m.monto);
    }
    valoresEnMiles = false;
}

} // namespace
