// Support and about: the links exactly as they go to the system, and what happens when nothing
// opens them.
#include <QLabel>

#include "platform/platform.h"
#include "ui/acerca_de.h"
#include "ui/cobro_fixture.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/icons.h"
#include "ui/kit/widgets.h"
#include "ui/soporte_screen.h"
#include "ui/version_tile.h"

namespace tamarel::test {
namespace {

// Shared record that both fakes write to. It holds every link asked to open, in fully encoded
// form, whether the fake opener reports success, and what the fake clipboard holds.
struct Enlaces {
    QStringList abiertos;
    bool abre = true;
    QString portapapeles;
};

// Records each URL instead of opening it and reports the current `abre`, read at call time, so a
// test can flip it between two taps.
class AbridorFalso : public platform::LinkOpener {
public:
    explicit AbridorFalso(Enlaces* e) : _e(e) {}
    QCoro::Task<bool> openLink(QUrl url) override {
        // Fully encoded, so the recorded string matches the expected percent-encoded links
        // character for character, with `%2C` for a comma and `%20` for a space.
        _e->abiertos.append(url.toString(QUrl::FullyEncoded));
        co_return _e->abre;
    }

private:
    Enlaces* _e;
};

// Keeps the copied text in `Enlaces`, so a test can read what the screen copied after a link
// failed to open.
class PortapapelesFalso : public platform::Clipboard {
public:
    explicit PortapapelesFalso(Enlaces* e) : _e(e) {}
    void setText(QString text) override { _e->portapapeles = text; }
    QString text() override { return _e->portapapeles; }

private:
    Enlaces* _e;
};

// The expected strings fix the encoding: a comma becomes `%2C` and spaces `%20`, while parentheses
// stay literal.
TEST(EnlacesSoporte, MensajeYEnlacesExactos) {
    EXPECT_EQ(soporte::mensaje(std::nullopt), "Hola, necesito ayuda con Tamarel.");
    EXPECT_EQ(soporte::mensaje(QStringLiteral("ana")), "Hola, necesito ayuda con Tamarel (usuario ana).");
    EXPECT_EQ(soporte::enlaceChat(std::nullopt),
              "https://wa.me/573001234567?text=Hola%2C%20necesito%20ayuda%20con%20Tamarel.");
    EXPECT_EQ(
        soporte::enlaceChat(QStringLiteral("ana")),
        "https://wa.me/573001234567?text=Hola%2C%20necesito%20ayuda%20con%20Tamarel%20(usuario%20ana).");
    EXPECT_EQ(soporte::enlaceCorreo(QStringLiteral("ana")),
              "mailto:soporte@orlent.com.co?subject=Soporte%20Tamarel&body=Hola%2C%20necesito%20ayuda%20con%"
              "20Tamarel%20(usuario%20ana).");
    // A name that could end the query is encoded with the rest.
    EXPECT_EQ(soporte::codificar(QStringLiteral("a&b=c?d#e ñ")), "a%26b%3Dc%3Fd%23e%20%C3%B1");
    EXPECT_EQ(AcercaDe::enlaceDesarrollador(), "mailto:soporte@orlent.com.co?subject=Tamarel");
}

class SoporteTest : public CobroTest {
protected:
    void SetUp() override {
        CobroTest::SetUp();
        // Both fakes hold a raw pointer to this fixture's `enlaces`. `TearDown` restores the
        // defaults before the fixture is destroyed, so no fake outlives that member.
        platform::installLinkOpener(std::make_unique<AbridorFalso>(&enlaces));
        platform::installClipboard(std::make_unique<PortapapelesFalso>(&enlaces));
        // Each test starts from one blank screen at the bottom of the navigation stack.
        nav->resetTo(new Screen);
    }
    void TearDown() override {
        platform::resetToDefaults();
        CobroTest::TearDown();
    }
    // Waits through `esperarQue` until some visible label shows exactly `texto`. A hidden label
    // with the same text does not count.
    bool hayTexto(const QString& texto) {
        return esperarQue([this, texto] {
            for (QLabel* l : ventana->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == texto)
                    return true;
            return false;
        });
    }
    void tocar(QWidget* w) {
        ASSERT_NE(w, nullptr);
        // Clicks the widget's centre, so the tap lands inside it whatever its size.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    Enlaces enlaces;
};

TEST_F(SoporteTest, LosContactosAbrenSusEnlacesConElUsuario) {
    // The signed-in collector makes the message end in "(usuario cobrador)".
    sesionCobrador();
    nav->open(new SoporteScreen(true));
    EXPECT_EQ(nav->top()->findChild<AppBar*>()->title(), "Soporte técnico");
    // A chat icon and a mail icon, each in a circle.
    for (const char* nombre : {"soporteWhatsApp", "soporteCorreo"}) {
        auto* fila = qobject_cast<ListRow*>(buscarEnTope(nombre));
        ASSERT_TRUE(fila && fila->leading()) << nombre;
        EXPECT_NE(fila->leading()->circulo(), nullptr) << nombre;
    }
    tocar(buscarEnTope("soporteWhatsApp"));
    tocar(buscarEnTope("soporteCorreo"));
    // `openLink` is a coroutine, so the recorded links are awaited rather than read right after
    // the taps.
    ASSERT_TRUE(esperarQue([this] { return enlaces.abiertos.size() == 2; }));
    EXPECT_EQ(
        enlaces.abiertos[0],
        "https://wa.me/573001234567?text=Hola%2C%20necesito%20ayuda%20con%20Tamarel%20(usuario%20cobrador).");
    EXPECT_EQ(enlaces.abiertos[1],
              "mailto:soporte@orlent.com.co?subject=Soporte%20Tamarel&body=Hola%2C%20necesito%"
              "20ayuda%20con%20Tamarel%20(usuario%20cobrador).");
    // A link that opens never copies anything.
    EXPECT_TRUE(enlaces.portapapeles.isEmpty());
}

TEST_F(SoporteTest, SinProgramaQueAbraElEnlaceSeCopiaElContacto) {
    enlaces.abre = false;
    nav->open(new SoporteScreen(false));
    // Built with `false`, the screen shows no app bar; with `true` it gets the titled one checked
    // in the first test.
    EXPECT_EQ(nav->top()->findChild<AppBar*>(), nullptr);
    tocar(buscarEnTope("soporteCorreo"));
    // When the opener reports failure, the screen copies the bare contact and says so in a visible
    // label.
    EXPECT_TRUE(hayTexto("No se pudo abrir. Se copió soporte@orlent.com.co."));
    EXPECT_EQ(enlaces.portapapeles, "soporte@orlent.com.co");
    // Without a user the message names nobody.
    EXPECT_EQ(enlaces.abiertos.at(0),
              "mailto:soporte@orlent.com.co?subject=Soporte%20Tamarel&body=Hola%2C%20necesito%"
              "20ayuda%20con%20Tamarel.");
    tocar(buscarEnTope("soporteWhatsApp"));
    EXPECT_TRUE(hayTexto("No se pudo abrir. Se copió 300 123 4567."));
    EXPECT_EQ(enlaces.portapapeles, "300 123 4567");
}

TEST_F(SoporteTest, AcercaDeDiceQueNoPudoAbrirElCorreo) {
    enlaces.abre = false;
    auto* pagina = new Screen;
    pagina->body()->addWidget(new AcercaDe);
    nav->open(pagina);
    EXPECT_TRUE(hayTexto("Versión 1.2.22 · se actualiza sola"));
    tocar(buscarEnTope("desarrollador"));
    EXPECT_TRUE(hayTexto("No se pudo abrir mailto:soporte@orlent.com.co?subject=Tamarel"));
    // The opener succeeds again, so the source-code link is recorded as the second entry after the
    // failed mail link.
    enlaces.abre = true;
    tocar(buscarEnTope("codigoFuente"));
    ASSERT_TRUE(esperarQue([this] { return enlaces.abiertos.size() == 2; }));
    EXPECT_EQ(enlaces.abiertos[1], "https://github.com/orlent/tamarel");
}

} // namespace
} // namespace tamarel::test
