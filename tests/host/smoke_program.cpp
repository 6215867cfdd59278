// Starts the real program on the X display given by xvfb-run, against a fake server on the
// program's configured loopback port, waits for its maximised window, saves a screenshot for people
// to look at and closes the window as a user would. The program must then end with 0.
#include "servidor_local/servidor_local.h"

#include <QColor>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return result;
}

QString windowName(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 256), nullptr);
    QString name;
    if (reply && xcb_get_property_value_length(reply) > 0)
        name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

// The mapped top-level window titled `title`, or none.
xcb_window_t findWindow(xcb_connection_t* c, const QString& title) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (tree) {
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (viewable && windowName(c, children[i]) == title)
                found = children[i];
        }
    }
    free(tree);
    return found;
}

QImage grab(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!geometry)
        return {};
    const int width = geometry->width;
    const int height = geometry->height;
    free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), nullptr);
    if (!image)
        return {};
    QImage result(xcb_get_image_data(image), width, height, QImage::Format_RGB32);
    QImage copy = result.copy();
    free(image);
    return copy;
}

QByteArray windowProperty(xcb_connection_t* c, xcb_window_t w, const char* name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    QByteArray value;
    if (reply && xcb_get_property_value_length(reply) > 0)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

void sendClose(xcb_connection_t* x, xcb_window_t window) {
    // The message the window manager's close button sends.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = atom(x, "WM_PROTOCOLS");
    close.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    // A round trip, so that the server has handled the message before this connection goes away.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
}

// Polls `condition` for up to `ms`, letting this process's own services answer meanwhile.
template <typename F> bool waitUntil(F condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

QProcessEnvironment programEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.remove("QT_QPA_PLATFORM");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

bool somethingListensOn(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return listening;
}

// The program talks to the origin fixed in its build, so the fake server must take that port. A
// server already there (a running devserver) would answer instead, with its own update manifest.
std::unique_ptr<tamarel::test::FakeServer> serverOnProgramPort() {
    if (somethingListensOn(8787))
        return nullptr;
    try {
        return std::make_unique<tamarel::test::FakeServer>(
            tamarel::test::FakeServer::Options{"127.0.0.1", 8787});
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The program under test: the one of the build, or an installed copy named by the environment.
QString programPath() {
    const QByteArray other = qgetenv("TAMAREL_PROGRAM_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(TAMAREL_PROGRAM) : QString::fromLocal8Bit(other);
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

TEST(Program, StartsAgainstTheServerShowsItsWindowAndEndsWithZeroWhenClosed) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ASSERT_TRUE(QFile::exists(programPath())) << programPath().toStdString();

    std::unique_ptr<tamarel::test::FakeServer> server = serverOnProgramPort();
    if (!server)
        GTEST_SKIP() << "127.0.0.1:8787, the program's server address, is taken by another process";

    QTemporaryDir home;
    const QProcessEnvironment env = programEnvironment(home);
    QProcess program;
    program.setProcessEnvironment(env);
    // Started from another folder: the program finds its library beside itself.
    program.setWorkingDirectory(home.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(programPath(), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    xcb_window_t window = XCB_WINDOW_NONE;
    QElapsedTimer clock;
    clock.start();
    while (!window && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
        QThread::msleep(100);
        window = findWindow(x, QStringLiteral("Tamarel"));
    }
    ASSERT_NE(window, static_cast<xcb_window_t>(XCB_WINDOW_NONE)) << "no window titled Tamarel";

    // The first screen is drawn once it has loaded; wait until the window shows more than a plain fill.
    QImage shot;
    clock.restart();
    while (clock.elapsed() < 20000) {
        shot = grab(x, window);
        if (distinctColours(shot) > 3)
            break;
        QThread::msleep(200);
    }
    shot.save(QStringLiteral(SCREENSHOT_PATH));
    EXPECT_GT(distinctColours(shot), 3) << "the window stayed blank; see " << SCREENSHOT_PATH;

    sendClose(x, window);
    xcb_disconnect(x);

    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

namespace {

// The desktop portal's settings, as far as the program reads them: the colour scheme.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 1;

public slots:
    QDBusVariant Read(const QString& settingsNamespace, const QString& key) {
        if (settingsNamespace != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant());
        // The portal wraps the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }
};

} // namespace

TEST(Program, TitleBarFollowsTheDesktopColourSchemeAndItsChanges) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    int argc = 1;
    char name[] = "test_program_smoke";
    char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    // A private session bus with a fake portal on it.
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted(5000))
        GTEST_SKIP() << "dbus-daemon is not available";
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QDBusConnection connection = QDBusConnection::connectToBus(address, "fake-portal");
    ASSERT_TRUE(connection.isConnected());
    FakePortalSettings portal;
    ASSERT_TRUE(connection.registerService("org.freedesktop.portal.Desktop"));
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/portal/desktop", &portal,
                                          QDBusConnection::ExportAllSlots));

    std::unique_ptr<tamarel::test::FakeServer> server = serverOnProgramPort();
    if (!server)
        GTEST_SKIP() << "127.0.0.1:8787, the program's server address, is taken by another process";
    QTemporaryDir home;
    QProcessEnvironment env = programEnvironment(home);
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(programPath(), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(waitUntil(
        [&] { return (window = findWindow(x, QStringLiteral("Tamarel"))) != XCB_WINDOW_NONE; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return windowProperty(x, window, "_GTK_THEME_VARIANT") == "dark"; }, 10000))
        << windowProperty(x, window, "_GTK_THEME_VARIANT").toStdString();

    // The user switches to light while the program runs.
    portal.colorScheme = 2;
    QDBusMessage changed = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                      "org.freedesktop.portal.Settings", "SettingChanged");
    changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
            << QVariant::fromValue(QDBusVariant(2u));
    ASSERT_TRUE(connection.send(changed));
    EXPECT_TRUE(waitUntil([&] { return windowProperty(x, window, "_GTK_THEME_VARIANT") == "light"; }, 10000))
        << windowProperty(x, window, "_GTK_THEME_VARIANT").toStdString();

    sendClose(x, window);
    xcb_disconnect(x);
    EXPECT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitCode(), 0);
    connection.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("fake-portal");
    bus.terminate();
    bus.waitForFinished(5000);
}

#include "smoke_program.moc"
