/*
 * Holds the program's look: a light/dark colour set, the Qt palette and one generated style sheet,
 * the type scale and font helpers. `Theme::instance` is a process-long singleton: `install` loads
 * the bundled fonts, sets the application font, installs the other kit pieces and then applies the
 * current mode. Each `apply` picks a ColorRoles set, pushes it into QPalette and `styleSheet`, and
 * emits `changed` so hand-painted widgets repaint. Widgets opt into rules through dynamic
 * properties (`kitRole`, `variant`, `textStyle`, `tone`, `hasError`…), which is why property
 * setters here repolish. `kTipos` feeds both `fuenteDe` and the label rules, so painted text and
 * styled labels share sizes and weights.
 */
#include "ui/kit/theme.h"

#include "ui/kit/estilo.h"
#include "ui/kit/icons.h"
#include "ui/kit/menu.h"

#include "ui/kit/idioma.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPropertyAnimation>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace tamarel {

namespace {

// One for every font the program makes: text of one size and weight then shares one face, whether
// a style sheet or the painting code asked for it.
constexpr QFont::HintingPreference kHinting = QFont::PreferNoHinting;

// The global switch behind `setAnimationsEnabled`; `apply` checks it before fading windows.
bool gAnimations = true;

// The bullet that hides each character of a password.
constexpr char16_t kPasswordDot = u'\u2022';

// Writes "#rrggbb" and drops the alpha, so translucent roles go through `rgba` instead.
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// A role colour at an opacity, for state layers and disabled content.
QString rgba(const QColor& c, double alpha) {
    // The alpha stays a fraction, e.g. 0.38 gives "rgba(r,g,b,0.38)", the form the style sheet
    // accepts.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The type scale (Material 3), in the order of `TextStyle`.
struct Tipo {
    TextStyle estilo;
    const char* nombre;
    // Pixel size, used as `font-size:Npx` in the sheet and `setPixelSize` in `fuenteDe`.
    int tamano;
    // One number serves as the CSS `font-weight` and, cast, as `QFont::Weight`, which uses the
    // same 100–900 scale.
    int peso;
};
// `nombre` is both the `textStyle` property value and the text inside its selector, so renaming
// one means renaming the other.
constexpr Tipo kTipos[] = {
    {TextStyle::DisplaySmall, "displaySmall", 36, 400},
    {TextStyle::HeadlineSmall, "headlineSmall", 24, 400},
    {TextStyle::TitleLarge, "titleLarge", 22, 400},
    {TextStyle::TitleMedium, "titleMedium", 16, 500},
    {TextStyle::TitleSmall, "titleSmall", 14, 500},
    {TextStyle::BodyLarge, "bodyLarge", 16, 400},
    {TextStyle::BodyMedium, "bodyMedium", 14, 400},
    {TextStyle::BodySmall, "bodySmall", 12, 400},
    {TextStyle::LabelLarge, "labelLarge", 14, 500},
    {TextStyle::LabelMedium, "labelMedium", 12, 500},
    {TextStyle::LabelSmall, "labelSmall", 11, 500},
    {TextStyle::Strong, "strong", 14, 700},
    {TextStyle::Note, "note", 13, 400},
    {TextStyle::Total, "total", 17, 700},
    {TextStyle::Separator, "separator", 20, 400},
    {TextStyle::Figure, "figure", 18, 600},
};

// Linear search over the table. An unlisted style falls back to the entry at BodyMedium's enum
// index, which relies on the table keeping the enum's order.
const Tipo& tipoDe(TextStyle s) {
    for (const Tipo& t : kTipos)
        if (t.estilo == s)
            return t;
    return kTipos[static_cast<int>(TextStyle::BodyMedium)];
}

const char* styleName(TextStyle s) {
    return tipoDe(s).nombre;
}

// These names match the `QLabel[tone=...]` selectors. "normal" has no rule, so such a label keeps
// the palette's text colour.
const char* toneName(Tone t) {
    switch (t) {
    case Tone::Normal:
        return "normal";
    case Tone::Muted:
        return "muted";
    case Tone::Primary:
        return "primary";
    case Tone::Error:
        return "error";
    case Tone::OnPrimaryContainer:
        return "onPrimaryContainer";
    case Tone::OnErrorContainer:
        return "onErrorContainer";
    }
    return "normal";
}

// `update` is needed because repolishing alone may not repaint a visible label whose colour
// changed.
void repolish(QWidget* w) {
    // A widget that was never shown takes the style sheet when it is first polished, which reads
    // the new property then; polishing it now would only do that work twice.
    if (!w->testAttribute(Qt::WA_WState_Polished))
        return;
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Active and Inactive get the same colours, so an unfocused window looks like a focused one.
QPalette paletteFor(const ColorRoles& c) {
    QPalette p;
    auto both = [&](QPalette::ColorRole role, const QColor& col) {
        p.setColor(QPalette::Active, role, col);
        p.setColor(QPalette::Inactive, role, col);
    };
    QColor disabledText = c.onSurface;
    // Disabled text is `onSurface` at 38% opacity, the same value the sheet's `disabledText` uses.
    disabledText.setAlphaF(0.38f);
    both(QPalette::Window, c.surface);
    both(QPalette::WindowText, c.onSurface);
    both(QPalette::Base, c.surface);
    both(QPalette::AlternateBase, c.surfaceContainerLow);
    both(QPalette::Text, c.onSurface);
    both(QPalette::PlaceholderText, c.onSurfaceVariant);
    both(QPalette::Button, c.surfaceContainerHigh);
    both(QPalette::ButtonText, c.onSurface);
    both(QPalette::BrightText, c.onError);
    both(QPalette::Highlight, c.primary);
    both(QPalette::HighlightedText, c.onPrimary);
    both(QPalette::Link, c.primary);
    both(QPalette::LinkVisited, c.tertiary);
    both(QPalette::ToolTipBase, c.inverseSurface);
    both(QPalette::ToolTipText, c.inverseOnSurface);
    both(QPalette::Light, c.surfaceContainerHighest);
    both(QPalette::Midlight, c.surfaceContainerHigh);
    both(QPalette::Mid, c.outlineVariant);
    both(QPalette::Dark, c.outline);
    both(QPalette::Shadow, c.shadow);
    // Disabled surfaces keep their active colour; only text, highlight and highlighted text change
    // when disabled.
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.outlineVariant);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

// Covers every visible window with a picture of its old look that fades out over 200 ms.
void fadeWindows() {
    // Windows that are hidden or have zero size get no cover.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->size().isEmpty())
            continue;
        // The cover is a child of its window and shows a grab taken now, before `apply` installs
        // the new palette, so the old look fades to reveal the new one.
        auto* cover = new QLabel(w);
        // Clicks reach the window while its cover fades.
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->setPixmap(w->grab());
        cover->setGeometry(w->rect());
        auto* effect = new QGraphicsOpacityEffect(cover);
        cover->setGraphicsEffect(effect);
        cover->show();
        cover->raise();
        // The animation is owned by the cover, and the cover deletes itself when the animation
        // finishes, so nothing outlives the fade.
        auto* anim = new QPropertyAnimation(effect, "opacity", cover);
        anim->setDuration(200);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        anim->setEasingCurve(QEasingCurve::Linear);
        QObject::connect(anim, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
        anim->start();
    }
}

} // namespace

ColorRoles ColorRoles::light() {
    ColorRoles c;
// `palette_roles.h` expands `ROLE` once per colour role with its light and dark values; this
// definition picks the light column, and `dark()` below picks the other.
#define ROLE(name, light, dark) c.name = QColor::fromRgb(light);
#include "ui/kit/palette_roles.h"
#undef ROLE
    return c;
}

ColorRoles ColorRoles::dark() {
    ColorRoles c;
#define ROLE(name, light, dark) c.name = QColor::fromRgb(dark);
#include "ui/kit/palette_roles.h"
#undef ROLE
    return c;
}

// Writes the names `themeModeFromName` reads back.
QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Light:
        break;
    }
    return QStringLiteral("light");
}

ThemeMode themeModeFromName(const QString& name) {
    // Unknown or empty names fall back to Light.
    if (name == QLatin1String("dark"))
        return ThemeMode::Dark;
    if (name == QLatin1String("system"))
        return ThemeMode::System;
    return ThemeMode::Light;
}

Theme& Theme::instance() {
    // Created on first use and never deleted, so it outlives every widget connected to `changed`.
    static Theme* theme = new Theme;
    return *theme;
}

void Theme::install(QApplication& app) {
    Theme& t = instance();
    // The platform's own palette, before ours replaces it, is the best hint for "system".
    t._systemDark = app.palette().color(QPalette::Window).lightness() < 128;

    // The system's fonts are listed first: a font added before the list is read loses to a system
    // font of the same family (a system copy of the icon font, in a compressed format that takes
    // longer to open than the whole first screen).
    QFontDatabase::families();
    for (const char* file : {":/assets/fonts/Roboto-Regular.ttf", ":/assets/fonts/Roboto-Medium.ttf",
                             ":/assets/fonts/Roboto-Bold.ttf", ":/assets/fonts/MaterialIcons-Regular.ttf"}) {
        // The font is read where the library holds it; by its name it would first be copied, a
        // megabyte in all at every start.
        const QResource fuente(QString::fromLatin1(file));
        // An uncompressed resource is wrapped in place with `fromRawData`, without a copy; a
        // compressed or missing one goes through the file path instead.
        if (fuente.isValid() && fuente.compressionAlgorithm() == QResource::NoCompression)
            QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char*>(fuente.data()), static_cast<qsizetype>(fuente.size())));
        else
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
    // The 14 px base matches BodyMedium, and `fuenteDe` starts from this font, so every style
    // inherits its family and hinting.
    QFont base(QStringLiteral("Roboto"));
    base.setPixelSize(14);
    base.setHintingPreference(kHinting);
    app.setFont(base);
    instalarEstilo(app);

    instalarIdioma();
    instalarEmergentes(app);

    // Set before the first `apply`, which passes no fade and so applies unconditionally; later
    // mode changes may then fade.
    t._installed = true;
    t.apply(false);
}

bool Theme::isDark() const {
    // System mode follows the last known system hint.
    return _mode == ThemeMode::Dark || (_mode == ThemeMode::System && _systemDark);
}

void Theme::setMode(ThemeMode mode) {
    _mode = mode;
    // `apply(true)` returns early when the resulting darkness is unchanged: switching from Light
    // to System on a light system repaints nothing and emits nothing.
    apply(true);
}

void Theme::setSystemDark(bool dark) {
    _systemDark = dark;
    apply(true);
}

void Theme::apply(bool fade) {
    const bool dark = isDark();
    // The early return happens only for fading calls, so `install`'s `apply(false)` always sets
    // the palette and sheet.
    if (fade && dark == _appliedDark)
        return;
    if (fade && gAnimations && _installed)
        fadeWindows();
    _appliedDark = dark;
    _colors = dark ? ColorRoles::dark() : ColorRoles::light();
    // Without a QApplication (a core-only or test run) the colours still change and `changed` is
    // still emitted.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setPalette(paletteFor(_colors));
        app->setStyleSheet(styleSheet(_colors));
    }
    emit changed();
}

// Static access for painting code, which reads colours at each paint instead of caching them.
const ColorRoles& Theme::colors() {
    return instance()._colors;
}

void Theme::setAnimationsEnabled(bool enabled) {
    gAnimations = enabled;
}
bool Theme::animationsEnabled() {
    return gAnimations;
}

// Bundled icon font at the requested pixel size, with the same hinting as text so glyphs share
// rendering.
QFont Theme::iconFont(int pixelSize) {
    QFont f(QStringLiteral("Material Icons"));
    f.setPixelSize(pixelSize);
    f.setHintingPreference(kHinting);
    return f;
}

// Names Roboto directly and does not read the application font, unlike `fuenteDe`.
QFont Theme::textFont(int pixelSize, QFont::Weight weight) {
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(kHinting);
    return f;
}

namespace {

// Body text, the fields' text and labels, buttons and titles, headings; then the icons.
constexpr TextStyle kEstilosComunes[] = {TextStyle::BodyMedium, TextStyle::BodyLarge, TextStyle::TitleMedium,
                                         TextStyle::HeadlineSmall};

// Steps 0–3 measure one common text style each, step 4 measures an icon glyph, and step 5 stops.
// Measuring forces Qt to open the face, so it is ready before it is first drawn.
void abrirCaraComun(std::size_t i) {
    if (i < std::size(kEstilosComunes))
        QFontMetrics(fuenteDe(kEstilosComunes[i])).horizontalAdvance(QStringLiteral("Tamarel"));
    else if (i == std::size(kEstilosComunes))
        QFontMetrics(Theme::iconFont(24)).horizontalAdvance(QString(QChar(Glyph::add)));
    else
        return;
    // One face for each turn of the loop: what the start posts meanwhile goes between them.
    QTimer::singleShot(0, qApp, [i] { abrirCaraComun(i + 1); });
}

} // namespace

void Theme::abrirCarasComunes() {
    // Even the first step is deferred, so the caller returns before any face is opened.
    QTimer::singleShot(0, qApp, [] { abrirCaraComun(0); });
}

QFont fuenteDe(TextStyle style) {
    // The style sheet sets only the size and weight of the program's font.
    const Tipo& t = tipoDe(style);
    // Family and hinting come from the application font set in `install`. For example Figure gives
    // 18 px at weight 600.
    QFont f = QGuiApplication::font();
    f.setPixelSize(t.tamano);
    f.setWeight(static_cast<QFont::Weight>(t.peso));
    return f;
}

QColor colorDe(Tone tono) {
    // The same tone-to-role mapping as the style sheet's tone rules, for text that is painted
    // instead of styled.
    switch (tono) {
    case Tone::Normal:
        return Theme::color(&ColorRoles::onSurface);
    case Tone::Muted:
        return Theme::color(&ColorRoles::onSurfaceVariant);
    case Tone::Primary:
        return Theme::color(&ColorRoles::primary);
    case Tone::Error:
        return Theme::color(&ColorRoles::error);
    case Tone::OnPrimaryContainer:
        return Theme::color(&ColorRoles::onPrimaryContainer);
    case Tone::OnErrorContainer:
        return Theme::color(&ColorRoles::onErrorContainer);
    }
    return Theme::color(&ColorRoles::onSurface);
}

void setTextStyle(QLabel* label, TextStyle style) {
    // The property names the sheet's selector; the repolish makes an already-polished label pick
    // up the new size.
    label->setProperty("textStyle", QString::fromLatin1(styleName(style)));
    repolish(label);
}

void setTone(QLabel* label, Tone tone) {
    label->setProperty("tone", QString::fromLatin1(toneName(tone)));
    repolish(label);
}

QString Theme::styleSheet(const ColorRoles& c) {
    QString s;
    // Each rule is appended as "selector {body}" on its own line, so rule order in this method is
    // the order in the sheet.
    auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" {") + body + QStringLiteral("}\n");
    };
    const QString disabledText = rgba(c.onSurface, 0.38);
    const QString disabledFill = rgba(c.onSurface, 0.12);

    // For example TitleMedium gives `QLabel[textStyle="titleMedium"] {font-size:16px;
    // font-weight:500;}`.
    for (const Tipo& t : kTipos)
        rule(QStringLiteral("QLabel[textStyle=\"%1\"]").arg(QLatin1String(t.nombre)),
             QStringLiteral("font-size:%1px; font-weight:%2;").arg(t.tamano).arg(t.peso));
    rule(QStringLiteral("QLabel[tone=\"muted\"]"), QStringLiteral("color:%1;").arg(hex(c.onSurfaceVariant)));
    rule(QStringLiteral("QLabel[tone=\"primary\"]"), QStringLiteral("color:%1;").arg(hex(c.primary)));
    rule(QStringLiteral("QLabel[tone=\"error\"]"), QStringLiteral("color:%1;").arg(hex(c.error)));
    rule(QStringLiteral("QLabel[tone=\"onPrimaryContainer\"]"),
         QStringLiteral("color:%1;").arg(hex(c.onPrimaryContainer)));
    rule(QStringLiteral("QLabel[tone=\"onErrorContainer\"]"),
         QStringLiteral("color:%1;").arg(hex(c.onErrorContainer)));

    // Surfaces.
    rule(QStringLiteral("[kitRole=\"screen\"], [kitRole=\"appBar\"], QStackedWidget#navigator"),
         QStringLiteral("background:%1;").arg(hex(c.surface)));
    rule(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#scrollContent"),
         QStringLiteral("background:transparent; border:none;"));
    rule(QStringLiteral("[kitRole=\"card\"]"),
         QStringLiteral("background:%1; border-radius:12px;").arg(hex(c.surfaceContainerLow)));
    rule(QStringLiteral("[kitRole=\"card\"][variant=\"outlined\"]"),
         QStringLiteral("background:%1; border:1px solid %2; border-radius:12px;")
             .arg(hex(c.surface), hex(c.outlineVariant)));
    // The error colour at 50% is written from its channels, because `hex` would drop the alpha.
    rule(QStringLiteral("[kitRole=\"card\"][variant=\"danger\"]"),
         QStringLiteral("background:%1; border:1px solid rgba(%2,%3,%4,0.5); border-radius:12px;")
             .arg(hex(c.surface))
             .arg(c.error.red())
             .arg(c.error.green())
             .arg(c.error.blue()));
    rule(QStringLiteral("[kitRole=\"card\"][variant=\"filled\"]"),
         QStringLiteral("background:%1; border-radius:12px;").arg(hex(c.surfaceContainerHighest)));
    rule(QStringLiteral("[kitRole=\"box\"][variant=\"primary\"]"),
         QStringLiteral("background:%1; color:%2; border-radius:12px;")
             .arg(hex(c.primaryContainer), hex(c.onPrimaryContainer)));
    rule(QStringLiteral("[kitRole=\"box\"][variant=\"error\"]"),
         QStringLiteral("background:%1; color:%2; border-radius:12px;")
             .arg(hex(c.errorContainer), hex(c.onErrorContainer)));
    rule(QStringLiteral("[kitRole=\"divider\"]"),
         QStringLiteral("background:%1; border:none;").arg(hex(c.outlineVariant)));
    rule(QStringLiteral("[kitRole=\"dialog\"]"),
         QStringLiteral("background:%1; border-radius:28px;").arg(hex(c.surfaceContainerHigh)));
    rule(QStringLiteral("[kitRole=\"sheet\"]"),
         QStringLiteral("background:%1; border-top-left-radius:28px; border-top-right-radius:28px;")
             .arg(hex(c.surfaceContainerLow)));
    rule(QStringLiteral("[kitRole=\"sheetHandle\"]"),
         QStringLiteral("background:%1; border-radius:2px;").arg(rgba(c.onSurfaceVariant, 0.4)));
    rule(QStringLiteral("[kitRole=\"snack\"]"),
         QStringLiteral("background:%1; border-radius:4px;").arg(hex(c.inverseSurface)));
    rule(QStringLiteral("[kitRole=\"snack\"] QLabel"),
         QStringLiteral("color:%1; font-size:14px;").arg(hex(c.inverseOnSurface)));
    rule(QStringLiteral("[kitRole=\"snack\"][variant=\"error\"]"),
         QStringLiteral("background:%1;").arg(hex(c.error)));
    rule(QStringLiteral("[kitRole=\"snack\"][variant=\"error\"] QLabel"),
         QStringLiteral("color:%1;").arg(hex(c.onError)));
    rule(QStringLiteral("[kitRole=\"badge\"]"),
         QStringLiteral(
             "background:%1; color:%2; border-radius:8px; padding:0px 5px; font-size:11px; font-weight:500;")
             .arg(hex(c.error), hex(c.onError)));
    rule(QStringLiteral("[kitRole=\"badge\"][variant=\"neutral\"]"),
         QStringLiteral("background:%1; color:%2;")
             .arg(hex(c.secondaryContainer), hex(c.onSecondaryContainer)));
    rule(QStringLiteral("[kitRole=\"listRow\"]"),
         QStringLiteral("background:transparent; border-radius:12px;"));
    rule(QStringLiteral("[kitRole=\"listRow\"][clickable=\"true\"]:hover"),
         QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.08)));

    // Buttons: filled, tonal, outlined, text, danger. Their height is the widget's own minimum
    // (setButtonSize): a min-height here would replace it at every polish.
    const QString shape =
        QStringLiteral("border-radius:20px; padding:0px 24px; font-size:14px; font-weight:500;");
    rule(QStringLiteral("QPushButton"),
         shape +
             QStringLiteral("background:%1; color:%2; border:none;").arg(hex(c.primary), hex(c.onPrimary)));
    // Hover lightens the primary fill by 12%.
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background:%1;").arg(hex(c.primary.lighter(112))));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background:%1; color:%2;").arg(disabledFill, disabledText));
    // Half the large button's height gives a fully rounded end.
    rule(QStringLiteral("QPushButton[buttonSize=\"large\"]"),
         QStringLiteral("border-radius:%1px; font-size:16px;").arg(Size::buttonLarge / 2));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]"),
         QStringLiteral("background:%1; color:%2;")
             .arg(hex(c.secondaryContainer), hex(c.onSecondaryContainer)));
    // Tonal hover darkens its container by 6% instead of adding a state layer.
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:hover"),
         QStringLiteral("background:%1;").arg(hex(c.secondaryContainer.darker(106))));
    rule(QStringLiteral("QPushButton[variant=\"danger\"]"),
         QStringLiteral("background:%1; color:%2;").arg(hex(c.error), hex(c.onError)));
    // The variants' own colours outrank QPushButton:disabled, so they need their disabled look too.
    rule(QStringLiteral("QPushButton[variant=\"danger\"]:disabled, QPushButton[variant=\"tonal\"]:disabled"),
         QStringLiteral("background:%1; color:%2;").arg(disabledFill, disabledText));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         QStringLiteral("background:transparent; color:%1; border:1px solid %2;")
             .arg(hex(c.primary), hex(c.outline)));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover"),
         QStringLiteral("background:%1;").arg(rgba(c.primary, 0.08)));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled"),
         QStringLiteral("background:transparent; color:%1; border:1px solid %2;")
             .arg(disabledText, disabledFill));
    rule(QStringLiteral("QPushButton[variant=\"text\"]"),
         QStringLiteral("background:transparent; color:%1; padding:0px 12px;").arg(hex(c.primary)));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:hover"),
         QStringLiteral("background:%1;").arg(rgba(c.primary, 0.08)));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:disabled"),
         QStringLiteral("background:transparent; color:%1;").arg(disabledText));
    // The full-width date button: outlined, left-aligned, at least 48 px high.
    rule(QStringLiteral("QPushButton[variant=\"field\"]"),
         QStringLiteral(
             "background:transparent; color:%1; border:1px solid %2; border-radius:12px; min-height:48px;"
             " padding:0px 16px; text-align:left; font-weight:400;")
             .arg(hex(c.onSurface), hex(c.outline)));
    rule(QStringLiteral("QPushButton[variant=\"field\"]:hover"),
         QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.06)));
    rule(QStringLiteral("QToolButton"),
         QStringLiteral("background:transparent; border:none; border-radius:20px; min-width:40px; "
                        "min-height:40px; color:%1;")
             .arg(hex(c.onSurfaceVariant)));
    rule(QStringLiteral("QToolButton:hover"), QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.08)));
    rule(QStringLiteral("QToolButton:pressed"),
         QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.12)));

    // Chips and the segmented choice.
    rule(QStringLiteral("QPushButton[kitRole=\"chip\"]"),
         QStringLiteral(
             "background:transparent; color:%1; border:1px solid %2; border-radius:8px; min-height:32px;"
             " padding:0px 16px; font-weight:500;")
             .arg(hex(c.onSurfaceVariant), hex(c.outline)));
    rule(QStringLiteral("QPushButton[kitRole=\"chip\"]:hover"),
         QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.08)));
    rule(QStringLiteral("QPushButton[kitRole=\"chip\"]:checked"),
         QStringLiteral("background:%1; color:%2; border-color:%1;")
             .arg(hex(c.secondaryContainer), hex(c.onSecondaryContainer)));
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"]"),
         QStringLiteral(
             "background:transparent; color:%1; border:1px solid %2; border-radius:0px; min-height:40px;"
             " padding:0px 12px; font-weight:500;")
             .arg(hex(c.onSurface), hex(c.outline)));
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"][segmentEdge=\"first\"]"),
         QStringLiteral("border-top-left-radius:20px; border-bottom-left-radius:20px;"));
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"][segmentEdge=\"last\"]"),
         QStringLiteral("border-top-right-radius:20px; border-bottom-right-radius:20px; border-left:none;"));
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"][segmentEdge=\"single\"]"),
         QStringLiteral("border-radius:20px;"));
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"][segmentEdge=\"middle\"]"),
         QStringLiteral("border-left:none;"));
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"]:hover"),
         QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.08)));
    // The chosen segment reads as strongly as the others: only its fill marks it.
    rule(QStringLiteral("QPushButton[kitRole=\"segment\"]:checked"),
         QStringLiteral("background:%1; color:%2;").arg(hex(c.secondaryContainer), hex(c.onSurface)));

    // Outlined text fields: the frame is drawn by TextField, the editor itself is bare.
    rule(QStringLiteral("[kitRole=\"textField\"] QLineEdit"),
         QStringLiteral("background:transparent; border:none; padding:0px; font-size:16px; color:%1;"
                        " selection-background-color:%2; selection-color:%3; lineedit-password-character:%4;")
             .arg(hex(c.onSurface), hex(c.primary), hex(c.onPrimary))
             .arg(int(kPasswordDot)));
    rule(QStringLiteral("[kitRole=\"textField\"] QLabel[fieldPart=\"affix\"]"),
         QStringLiteral("font-size:16px; color:%1;").arg(hex(c.onSurfaceVariant)));
    // Large figures: the amount of a payment.
    rule(QStringLiteral("[kitRole=\"textField\"][fieldSize=\"large\"] QLineEdit"),
         QStringLiteral("font-size:24px; font-weight:600;"));
    rule(QStringLiteral("[kitRole=\"textField\"][fieldSize=\"large\"] QLabel[fieldPart=\"affix\"]"),
         QStringLiteral("font-size:24px;"));
    rule(QStringLiteral("[kitRole=\"textField\"] QLabel[fieldPart=\"support\"]"),
         QStringLiteral("font-size:12px; color:%1;").arg(hex(c.onSurfaceVariant)));
    rule(QStringLiteral("[kitRole=\"textField\"][hasError=\"true\"] QLabel[fieldPart=\"support\"]"),
         QStringLiteral("color:%1;").arg(hex(c.error)));
    // Editors outside kit fields draw a 1 px outline with 8/12 px padding.
    rule(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox"),
         QStringLiteral("background:transparent; border:1px solid %1; border-radius:4px; padding:8px 12px; "
                        "font-size:16px;"
                        " color:%2; selection-background-color:%3; selection-color:%4;")
             .arg(hex(c.outline), hex(c.onSurface), hex(c.primary), hex(c.onPrimary)));
    // Repeated for every QLineEdit, not only kit fields, so each password field uses the same
    // bullet.
    rule(QStringLiteral("QLineEdit"),
         QStringLiteral("lineedit-password-character:%1;").arg(int(kPasswordDot)));
    // A combo box's list paints its rows as menu entries with the box's own selection colours: the
    // chosen row takes the colours of a chosen option, not of a text selection.
    rule(QStringLiteral("QComboBox"), QStringLiteral("selection-background-color:%1; selection-color:%2;")
                                          .arg(hex(c.secondaryContainer), hex(c.onSecondaryContainer)));
    // The kit's drop-down paints the kit's chevron itself, as every chooser does; a box of Qt's own
    // (the file dialogs') keeps the style's arrow.
    rule(QStringLiteral("tamarel--Desplegable::down-arrow"),
         QStringLiteral("image:none; width:0px; height:0px;"));
    // The focused border grows by 1 px and the padding shrinks by 1 px (1 + 8 = 2 + 7), so the
    // text does not move on focus.
    rule(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus"),
         QStringLiteral("border:2px solid %1; padding:7px 11px;").arg(hex(c.primary)));
    // The editor inside an outlined field never draws a frame of its own, focused or not.
    rule(
        QStringLiteral("[kitRole=\"textField\"] QLineEdit:focus, [kitRole=\"textField\"] QLineEdit:disabled"),
        QStringLiteral("border:none; padding:0px;"));
    // The note field draws its own outline too; its editor is as bare as a text field's.
    rule(QStringLiteral(
             "[kitRole=\"campoNotas\"] QPlainTextEdit, [kitRole=\"campoNotas\"] QPlainTextEdit:focus"),
         QStringLiteral("background:transparent; border:none; padding:0px; font-size:16px; color:%1;")
             .arg(hex(c.onSurface)));
    // A list or a menu opens over the window, a dialog too: a raised surface whose edge shows on
    // any colour under it.
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         QStringLiteral("background:%1; color:%2; border:1px solid %5; outline:none;"
                        " selection-background-color:%3; selection-color:%4;")
             .arg(hex(c.surfaceContainer), hex(c.onSurface), hex(c.secondaryContainer),
                  hex(c.onSecondaryContainer), hex(c.outlineVariant)));

    // Calendar of the date dialog.
    rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar"),
         QStringLiteral("background:transparent;"));
    rule(QStringLiteral("QCalendarWidget QToolButton"),
         QStringLiteral("color:%1; font-size:14px; font-weight:500; padding:4px 8px; border-radius:16px;")
             .arg(hex(c.onSurface)));
    rule(QStringLiteral("QCalendarWidget QToolButton::menu-indicator"),
         QStringLiteral("image:none; width:0px;"));
    rule(QStringLiteral("QCalendarWidget QAbstractItemView"),
         QStringLiteral("background:%4; color:%1; selection-background-color:%2; selection-color:%3;"
                        " outline:none; border:none; font-size:13px;")
             .arg(hex(c.onSurface), hex(c.primary), hex(c.onPrimary), hex(c.surfaceContainerHigh)));
    rule(QStringLiteral("QCalendarWidget QAbstractItemView:disabled"),
         QStringLiteral("color:%1;").arg(disabledText));
    rule(QStringLiteral("QCalendarWidget QSpinBox"), QStringLiteral("padding:2px 4px; font-size:14px;"));

    // Scroll bars, tool tips, menus.
    rule(QStringLiteral("QScrollBar:vertical"),
         QStringLiteral("background:transparent; width:10px; margin:2px;"));
    rule(QStringLiteral("QScrollBar:horizontal"),
         QStringLiteral("background:transparent; height:10px; margin:2px;"));
    // A translucent handle with 24 px minimum length stays grabbable on long lists.
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background:%1; border-radius:3px; min-height:24px; min-width:24px;")
             .arg(rgba(c.onSurfaceVariant, 0.45)));
    // Arrows and page areas collapse to nothing, leaving only the handle on a transparent track.
    rule(QStringLiteral(
             "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"),
         QStringLiteral("background:none; border:none; width:0px; height:0px;"));
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background:%1; color:%2; border:none; padding:4px 8px; font-size:12px;")
             .arg(hex(c.inverseSurface), hex(c.inverseOnSurface)));
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background:%1; color:%2; border:1px solid %3; border-radius:4px; padding:8px 0px;")
             .arg(hex(c.surfaceContainer), hex(c.onSurface), hex(c.outlineVariant)));
    rule(QStringLiteral("QMenu::item"), QStringLiteral("padding:10px 24px; font-size:14px;"));
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background:%1;").arg(rgba(c.onSurface, 0.08)));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color:%1;").arg(disabledText));
    // An entry's icon keeps the same margin from the menu's edge as the texts.
    rule(QStringLiteral("QMenu::icon"), QStringLiteral("left:%1px;").arg(Space::m));
    // Indicator spacing and text size for check boxes and radio buttons match body text.
    rule(QStringLiteral("QCheckBox, QRadioButton"), QStringLiteral("spacing:12px; font-size:14px;"));
    return s;
}

} // namespace tamarel
