#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// The host program's own layer in place of the operating-system calls it needs: console, apartment,
// command line, title-bar theme. The arithmetic and conversions are plain functions so that they
// can be checked without a window.
namespace tamarel::host {

// The window rectangle for a monitor of `dpi` (96 at 100 %): origin and size multiplied by dpi / 96,
// each truncated toward zero.
QRect ScaledWindowRect(QPoint origin, QSize size, int dpi);

// UTF-16 text to UTF-8. No text gives the empty text; at most 32767 code units before the terminator
// are read; any invalid sequence (an unpaired surrogate) makes the whole result empty.
std::string ToUtf8(const char16_t* text);

// The arguments of a NUL-separated command line (as the kernel keeps it) after the program's own
// path, each as UTF-8; an argument that is not valid UTF-8 arrives as the empty text.
std::vector<std::string> ArgumentsFromCommandLine(const QByteArray& nulSeparated);
// This process's arguments after the program's path; empty when the command line cannot be read.
std::vector<std::string> CommandLineArgumentsUtf8();

// Connects to the parent's terminal: true when standard output leads somewhere.
bool AttachParentConsole();
bool DebuggerAttached();
// Reopens standard output and error on the controlling terminal; `resync` then lets the engine
// follow the new streams. Without a terminal nothing changes.
void OpenDebugConsole(const std::function<void()>& resync);

// Whether the program can open a window here: a display the windowing platform reaches, or a
// platform that needs none (QT_QPA_PLATFORM=offscreen). Without it Qt would abort at start.
bool DesktopSessionAvailable();
// The one line the program prints when there is no desktop session.
QString NoDesktopSessionMessage();

// The apartment of the UI thread. There is no component model to initialise here; the object marks
// the span in which the program's windows live.
class UiApartment {
public:
    UiApartment() = default;
    UiApartment(const UiApartment&) = delete;
    UiApartment& operator=(const UiApartment&) = delete;
    void Uninitialize() { _initialized = false; }
    bool initialized() const { return _initialized; }

private:
    bool _initialized = true;
};

// Reaches the session bus on a pool thread while the application library loads, so that the first
// window's colour-scheme question finds the connection made (or known to be missing) instead of
// making it before the first frame.
void ConnectSessionBusEarly();

// The system's fonts are read on threads of their own while the application library loads and the
// window is made, so that the first text the application draws finds them ready: the font
// configuration from the program's first moment, then, once the application object exists, the
// font list. The font database serialises its users: a text drawn sooner waits for the list rather
// than reading it a second time.
void ReadFontConfigurationEarly();
void LoadFontsEarly();

// The desktop's colour-scheme setting (the desktop portal's "color-scheme": 0 no preference, 1 dark,
// 2 light); none when no portal answers or the value is not a 32-bit unsigned number.
std::optional<std::uint32_t> ReadColorScheme();
// Whether the title bar should be dark for a colour-scheme value; none leaves the title bar alone.
std::optional<bool> TitleBarDarkFor(std::optional<std::uint32_t> colorScheme);
// Gives the window's title bar the user's light or dark setting, when it can be read.
void ApplyTitleBarTheme(QWidget* window);
// Applies a known setting (used when the desktop reports a change with its new value).
void ApplyTitleBarDark(QWidget* window, bool dark);

} // namespace tamarel::host
