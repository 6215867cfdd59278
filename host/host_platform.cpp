/*
 * Carries out the host's operating-system work on Linux: /proc gives the command line, the
 * debugger state and the executable, the terminal device serves as the debug console, and
 * environment variables plus an X connection decide whether a desktop exists. Detached threads and
 * pool threads warm the session bus and the font system ahead of the first window.
 * ReadFontConfigurationEarly must run before LoadFontsEarly, which captures its future. The colour
 * scheme flows from ReadColorScheme through TitleBarDarkFor to ApplyTitleBarDark, which writes an
 * X property on the window.
 */
#include "host_platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QThreadPool>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <future>
#include <iostream>
#include <qguiapplication_platform.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tamarel::host {

QRect ScaledWindowRect(QPoint origin, QSize size, int dpi) {
    // Example: dpi 144 gives a scale of 1.5, so origin (10, 10) and size 1280 × 800 become (15,
    // 15) and 1920 × 1200; truncation turns -10.5 into -10.
    const double scale = dpi / 96.0;
    auto scaled = [scale](int v) { return static_cast<int>(std::trunc(v * scale)); };
    return QRect(scaled(origin.x()), scaled(origin.y()), scaled(size.width()), scaled(size.height()));
}

std::string ToUtf8(const char16_t* text) {
    if (!text)
        return {};
    constexpr std::size_t kMaxLength = 32767;
    std::size_t length = 0;
    while (length < kMaxLength && text[length] != 0)
        ++length;
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        // A high surrogate must be followed by a low one, and the two combine into one code point:
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        // UTF-8 widths: one byte below 0x80, two below 0x800, three below 0x10000, four above; the
        // lead byte carries the top bits and each continuation byte six more.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::string> ArgumentsFromCommandLine(const QByteArray& nulSeparated) {
    QList<QByteArray> parts = nulSeparated.split('\0');
    // The kernel ends every argument with a NUL, so the split leaves one empty tail.
    if (!parts.isEmpty() && parts.last().isEmpty() && nulSeparated.endsWith('\0'))
        parts.removeLast();
    std::vector<std::string> arguments;
    // Example: "prog\0-v\0x\0" leaves prog, -v and x once the tail is dropped, and index 0, the
    // program's path, is skipped, giving -v and x.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // A fresh decoder for each part, so hasError reports only this argument's bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString wide = decoder.decode(parts[i]);
        if (decoder.hasError()) {
            arguments.emplace_back();
            continue;
        }
        arguments.push_back(ToUtf8(reinterpret_cast<const char16_t*>(wide.utf16())));
    }
    return arguments;
}

std::vector<std::string> CommandLineArgumentsUtf8() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ArgumentsFromCommandLine(file.readAll());
}

bool AttachParentConsole() {
    // F_GETFD returns -1 only when descriptor 1 is not open, so a pipe or file counts as well as a
    // terminal.
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

bool DebuggerAttached() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // After the 10-character key comes the tracer's process id; 0 means nothing traces this
        // process.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    }
    return false;
}

void OpenDebugConsole(const std::function<void()>& resync) {
    // The process's controlling terminal; descriptors made by dup2 do not inherit O_CLOEXEC.
    const int terminal = open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (terminal < 0)
        return;
    if (dup2(terminal, STDOUT_FILENO) < 0)
        return;
    if (dup2(terminal, STDERR_FILENO) < 0)
        dup2(STDOUT_FILENO, STDERR_FILENO);
    close(terminal);
    std::ios::sync_with_stdio(true);
    if (resync)
        resync();
}

bool DesktopSessionAvailable() {
    // QT_QPA_PLATFORM may list several platforms, tried in order ("wayland;xcb").
    const QList<QByteArray> platforms = qgetenv("QT_QPA_PLATFORM").split(';');
    bool xcb = false;
    bool wayland = false;
    for (const QByteArray& entry : platforms) {
        // Options after a colon are dropped, and an empty entry, such as the one an unset variable
        // yields, counts as xcb.
        const QByteArray name = entry.split(':').first().trimmed();
        if (name.isEmpty() || name == "xcb")
            xcb = true;
        else if (name.startsWith("wayland"))
            wayland = true;
        else
            return true; // offscreen, vnc, ...: no desktop needed
    }
    // Example: with the variable unset, both xcb and wayland are true, so a set WAYLAND_DISPLAY
    // answers at once; otherwise the X server decides.
    if (!wayland && qgetenv("QT_QPA_PLATFORM").isEmpty())
        wayland = true; // Qt may choose Wayland by itself in a Wayland session
    if (wayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (!xcb)
        return false;
    // A null display name means the DISPLAY variable. xcb returns a connection object even when
    // connecting fails, so it is checked and then disconnected either way.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

QString NoDesktopSessionMessage() {
    return QStringLiteral("Tamarel necesita una sesión de escritorio; sin pantalla, ejecútelo con xvfb-run "
                          "(por ejemplo: xvfb-run -a make run).");
}

void ConnectSessionBusEarly() {
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

namespace {

// Stays invalid until ReadFontConfigurationEarly sets it; LoadFontsEarly copies it when it is
// called.
std::shared_future<void> gFontConfiguration;

} // namespace

void ReadFontConfigurationEarly() {
    std::promise<void> read;
    gFontConfiguration = read.get_future().share();
    std::thread([read = std::move(read)]() mutable {
        FcInit();
        read.set_value();
    }).detach();
}

void LoadFontsEarly() {
    // The list waits for the configuration: started sooner, it would read the configuration again.
    QThreadPool::globalInstance()->start([configuration = gFontConfiguration] {
        // Without an earlier ReadFontConfigurationEarly the future is invalid and the list is read
        // at once.
        if (configuration.valid())
            configuration.wait();
        QFontDatabase::families();
    });
}

std::optional<std::uint32_t> ReadColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks for at most 1000 ms; a timeout or a portal error gives a non-reply message and so no
    // value.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().first();
    // The portal wraps the value in one or two variants.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    return value.toUInt();
}

std::optional<bool> TitleBarDarkFor(std::optional<std::uint32_t> colorScheme) {
    if (!colorScheme)
        return std::nullopt;
    // Only 1 means dark; 0, 2 and any other value give a light title bar.
    return *colorScheme == 1;
}

void ApplyTitleBarDark(QWidget* window, bool dark) {
    if (!window)
        return;
    // Window managers draw the title bar dark for a window whose GTK theme variant is "dark".
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The property needs an X11 connection; on any other platform the window is left as it is.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const char name[] = "_GTK_THEME_VARIANT";
    // only_if_exists is 0, so the server creates the atom when it lacks one; a failed request
    // gives a null reply.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    xcb_intern_atom_reply_t* utf8 =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "UTF8_STRING"), nullptr);
    if (atom && utf8) {
        const QByteArray variant = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
        // Format 8 makes the length a byte count: 4 for dark, 5 for light.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                            atom->atom, utf8->atom, 8, static_cast<uint32_t>(variant.size()),
                            variant.constData());
        xcb_flush(connection);
    }
    // xcb replies are malloc'd and owned by the caller; freeing a null reply does nothing.
    free(atom);
    free(utf8);
}

void ApplyTitleBarTheme(QWidget* window) {
    if (const std::optional<bool> dark = TitleBarDarkFor(ReadColorScheme()))
        ApplyTitleBarDark(window, *dark);
}

} // namespace tamarel::host
