#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QApplication;
class QLabel;
class QWidget;

namespace tamarel {

enum class ThemeMode { Light, Dark, System };

// "light", "dark", "system" and back; anything else reads as light.
QString themeModeName(ThemeMode mode);
ThemeMode themeModeFromName(const QString& name);

// One Material 3 colour scheme: every role of palette_roles.h for one brightness.
struct ColorRoles {
#define ROLE(name, light, dark) QColor name;
#include "ui/kit/palette_roles.h"
#undef ROLE
    static ColorRoles light();
    static ColorRoles dark();
};

// A colour role by member, so that widgets can name the role they paint with.
using Role = QColor ColorRoles::*;

// Spacing and size tokens of the kit. Screens lay out with these, never with their own numbers.
namespace Space {
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int m = 12;
inline constexpr int l = 16;
inline constexpr int xl = 24;
inline constexpr int xxl = 32;
} // namespace Space

// Sizes of the kit's parts that screens place.
namespace Size {
// Every button of the kit, and a screen's main action (sign-in, payment), which stands taller.
inline constexpr int button = 40;
inline constexpr int buttonLarge = 52;
// The spinner that stands in for a button's label while its action runs.
inline constexpr int buttonSpinner = 22;
// A list row's circle with the client's initial.
inline constexpr int avatar = 40;
// The sign-in screen's logo.
inline constexpr int logo = 88;
} // namespace Size

// The Material type scale, as used through `setTextStyle` and the style sheet.
enum class TextStyle {
    DisplaySmall,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
    // Bold body text (headings inside dialogs): 14 px bold.
    Strong,
    // Notes and the date boxes' error: 13 px.
    Note,
    // The strong amount of a total row: 17 px bold.
    Total,
    // The "/" between the date boxes: 20 px.
    Separator,
    // The figures of a summary card: 18 px semi-bold.
    Figure,
};

// Text colours a label may take; each maps to a colour role of the current scheme.
enum class Tone { Normal, Muted, Primary, Error, OnPrimaryContainer, OnErrorContainer };

// The program's look: Fusion, a QPalette and one generated style sheet, both from the colour roles;
// Roboto and the Material icon font from the resources; Spanish (Colombia) locale.
class Theme : public QObject {
    Q_OBJECT
public:
    static Theme& instance();

    // Fonts, Fusion style, locale with Qt's Spanish texts, and the light scheme. Call once, after
    // the QApplication exists and before the first window is shown.
    static void install(QApplication& app);

    void setMode(ThemeMode mode);
    ThemeMode mode() const { return _mode; }
    bool isDark() const;
    // What "system" means here; the host reports the platform's setting when it knows it.
    void setSystemDark(bool dark);

    static const ColorRoles& colors();
    static QColor color(Role role) { return colors().*role; }

    // Theme fades and the spinner's rotation; tests switch them off.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // The style sheet of the whole program for a scheme.
    static QString styleSheet(const ColorRoles& c);

    // The Material icon font at a pixel size.
    static QFont iconFont(int pixelSize);
    // Roboto at a pixel size and weight.
    static QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    // Opens the faces nearly every first screen draws with, one for each turn of the event loop
    // from the next one on: for the start, while it waits for the store. Opening one asks the
    // system's font settings and shaping its first text builds a plan, most of a first screen's
    // text time. On the UI thread: each thread keeps its own faces.
    static void abrirCarasComunes();

signals:
    void changed();

private:
    Theme() = default;
    void apply(bool fade);

    ThemeMode _mode = ThemeMode::Light;
    bool _systemDark = false;
    bool _appliedDark = false;
    bool _installed = false;
    ColorRoles _colors = ColorRoles::light();
};

// Gives a label a place on the type scale and a colour tone. Only labels: the style sheet's rules
// for them name their type, so that no other widget is tested against them when it is styled.
void setTextStyle(QLabel* label, TextStyle style);
void setTone(QLabel* label, Tone tone);

// What a label of that style and tone shows, for a widget that paints its texts itself.
QFont fuenteDe(TextStyle style);
QColor colorDe(Tone tone);

} // namespace tamarel
