/*
 * Checks the application theme singleton: mode names, the palette and style sheet each mode
 * produces, the fade between modes, the bundled fonts and Spanish texts, and the thousands mode
 * that rebuilds screens. Theme, the animation switch and valoresEnMiles are process-wide, so each
 * test's changes reach every test after it unless the fixture's TearDown restores them.
 */
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPropertyAnimation>
#include <QStyle>

#include "kit_test.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/screen.h"
#include "ui/kit/theme.h"

using namespace tamarel;

namespace {

class Tema : public ::testing::Test {
protected:
    // Restores the shared state to light mode, no animations and plain values, so test order does
    // not matter.
    void TearDown() override {
        Theme::setAnimationsEnabled(false);
        Theme::instance().setMode(ThemeMode::Light);
        valoresEnMiles = false;
    }
};

// Only the exact lowercase names are recognised; upper case, empty and unknown names all fall back
// to Light, and every mode's name reads back as that mode.
TEST_F(Tema, nombresDeLosModos) {
    const std::pair<const char*, ThemeMode> cases[] = {
        {"light", ThemeMode::Light}, {"dark", ThemeMode::Dark}, {"system", ThemeMode::System},
        {"DARK", ThemeMode::Light},  {"", ThemeMode::Light},    {"oscuro", ThemeMode::Light},
    };
    for (const auto& [name, mode] : cases)
        EXPECT_EQ(themeModeFromName(QString::fromLatin1(name)), mode) << name;
    for (ThemeMode m : {ThemeMode::Light, ThemeMode::Dark, ThemeMode::System})
        EXPECT_EQ(themeModeFromName(themeModeName(m)), m);
}

TEST_F(Tema, paletaYEstiloSalenDeLosRoles) {
    Theme::instance().setMode(ThemeMode::Light);
    // Setting the mode rewrites both the application palette and the style sheet, so each is
    // checked for the role's color.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xf5, 0xfb, 0xf5));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x1e, 0x6a, 0x4f));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#1e6a4f")));
    Theme::instance().setMode(ThemeMode::Dark);
    EXPECT_TRUE(Theme::instance().isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x0f, 0x15, 0x12));
    EXPECT_EQ(Theme::colors().primary, QColor(0x8c, 0xd5, 0xb3));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#8cd5b3")));
    // The system value is set before System mode is chosen, so the first isDark check has a known
    // answer; then flipping it alone must change isDark.
    Theme::instance().setSystemDark(false);
    Theme::instance().setMode(ThemeMode::System);
    EXPECT_FALSE(Theme::instance().isDark());
    Theme::instance().setSystemDark(true);
    EXPECT_TRUE(Theme::instance().isDark());
}

TEST_F(Tema, cambioDeTemaSeDesvaneceEnDoscientosMsLineal) {
    test::Ventana v;
    // With animations on, a mode change fades through an animation parented to the window, 200 ms
    // and linear, which is gone once it ends.
    Theme::setAnimationsEnabled(true);
    Theme::instance().setMode(ThemeMode::Dark);
    auto* anim = v.window.findChild<QPropertyAnimation*>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->duration(), 200);
    EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_TRUE(test::waitUntil([&] { return v.window.findChild<QPropertyAnimation*>() == nullptr; }));
    // Without animations the change is immediate.
    Theme::setAnimationsEnabled(false);
    Theme::instance().setMode(ThemeMode::Light);
    EXPECT_EQ(v.window.findChild<QPropertyAnimation*>(), nullptr);
}

TEST_F(Tema, fuentesYTextosEnEspanol) {
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Roboto")));
    EXPECT_TRUE(families.contains(QStringLiteral("Material Icons")));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Roboto"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("es_CO"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    // Fonts and logo are read from the compiled resources, not from disk.
    QFile regular(QStringLiteral(":/assets/fonts/Roboto-Regular.ttf"));
    QFile bold(QStringLiteral(":/assets/fonts/Roboto-Bold.ttf"));
    EXPECT_TRUE(regular.exists());
    EXPECT_TRUE(bold.exists());
    EXPECT_FALSE(QImage(QStringLiteral(":/assets/logo.png")).isNull());
}

// The text the painting code draws and the text the style sheet sizes share one face: a font that
// differs in anything else, hinting included, is opened and rendered apart.
TEST_F(Tema, lasFuentesDelCodigoSonLasDelEstilo) {
    const struct {
        TextStyle estilo;
        int px;
        QFont::Weight peso;
    } cases[] = {
        {TextStyle::BodyMedium, 14, QFont::Normal},
        {TextStyle::BodyLarge, 16, QFont::Normal},
        {TextStyle::TitleMedium, 16, QFont::Medium},
        {TextStyle::Strong, 14, QFont::Bold},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Theme::textFont(c.px, c.peso), fuenteDe(c.estilo)) << c.px << " px, " << c.peso;
    EXPECT_EQ(Theme::iconFont(24).hintingPreference(), QApplication::font().hintingPreference());
}

TEST_F(Tema, cambiarLosMilesRecargaLasPantallasYLosCampos) {
    Screen s;
    PesosField campo(QStringLiteral("Monto"));
    campo.setText(QStringLiteral("1500"));
    valoresEnMiles = true;
    // Rebuilding the screens changes an existing Screen's clave, while a field keeps its typed
    // text and gains a "mil" suffix label.
    reconstruirPantallas();
    EXPECT_EQ(s.clave(), 1);
    // The text stays; what is typed next follows the new mode.
    EXPECT_EQ(campo.text(), QStringLiteral("1500"));
    bool sufijo = false;
    for (QLabel* l : campo.findChildren<QLabel*>())
        sufijo |= l->text() == QStringLiteral("mil");
    EXPECT_TRUE(sufijo);
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
