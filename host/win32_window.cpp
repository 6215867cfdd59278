#include "win32_window.h"

#include "host_platform.h"
#include "program_icon.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace tamarel::host {

namespace {

int gOpenWindowCount = 0;
bool gWindowClassRegistered = false;

// The window "class": what every window of the program shares, set up once. Its icon comes with
// the first window's first frame (PutIconOnAfterFirstFrame).
void RegisterWindowClass() {
    QGuiApplication::setDesktopFileName(QStringLiteral("tamarel"));
}

// The icon is no part of the first frame, and handing it to the window system, every size as
// pixels, takes longer than making the rest of the window: it is put on right after the first
// frame is drawn.
void PutIconOnAfterFirstFrame() {
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (QGuiApplication::windowIcon().isNull())
            QGuiApplication::setWindowIcon(ProgramIcon());
    });
}

} // namespace

Win32Window::Win32Window() {
    ++gOpenWindowCount;
}

Win32Window::~Win32Window() {
    --gOpenWindowCount;
    Close();
}

int Win32Window::openWindowCount() {
    return gOpenWindowCount;
}
bool Win32Window::windowClassRegistered() {
    return gWindowClassRegistered;
}

void Win32Window::setDpiProvider(DpiProvider provider, void* context) {
    _dpiProvider = provider;
    _dpiContext = context;
}

bool Win32Window::Open(const QString& title, QPoint origin, QSize size) {
    Close();
    if (!gWindowClassRegistered) {
        RegisterWindowClass();
        gWindowClassRegistered = true;
    }
    const int dpi = _dpiProvider ? _dpiProvider(origin, _dpiContext) : 96;
    // The rectangle is in device pixels, as on a per-monitor aware desktop; Qt places windows in
    // device-independent pixels, so it is divided back by the screen's own ratio.
    const QRect physical = ScaledWindowRect(origin, size, dpi);
    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("tamarelWindow"));
    window->setWindowTitle(title);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setGeometry(static_cast<int>(physical.x() / ratio), static_cast<int>(physical.y() / ratio),
                        static_cast<int>(physical.width() / ratio),
                        static_cast<int>(physical.height() / ratio));
    _windowHandle = window;
    window->installEventFilter(this);
    window->winId();
    if (!window->windowHandle()) {
        delete window;
        return false;
    }
    window->windowHandle()->installEventFilter(this);
    ApplyTitleBarTheme(window);
    return PrepareContent();
}

void Win32Window::Close() {
    ReleaseContent();
    if (QWidget* window = _windowHandle.data()) {
        _windowHandle.clear();
        window->removeEventFilter(this);
        window->deleteLater();
    }
    if (gOpenWindowCount == 0 && gWindowClassRegistered)
        gWindowClassRegistered = false;
}

QRect Win32Window::ClientArea() const {
    return _windowHandle ? _windowHandle->rect() : QRect();
}

void Win32Window::AttachContent(QWidget* content) {
    _contentHandle = content;
    if (!content || !_windowHandle)
        return;
    content->setParent(_windowHandle);
    content->setGeometry(ClientArea());
    content->show();
    content->setFocus();
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) {
    _quitWhenClosed = quitWhenClosed;
}

bool Win32Window::ShowMaximized() {
    if (!_windowHandle)
        return false;
    const bool wasVisible = _windowHandle->isVisible();
    _windowHandle->showMaximized();
    return wasVisible;
}

bool Win32Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _windowHandle.data())
        return WindowProcedure(_windowHandle.data(), event);
    // The native window's first exposure: the frame drawn for it comes before the queued icon.
    if (_windowHandle && watched == _windowHandle->windowHandle() && event->type() == QEvent::Expose) {
        watched->removeEventFilter(this);
        PutIconOnAfterFirstFrame();
        return false;
    }
    return QObject::eventFilter(watched, event);
}

bool Win32Window::WindowProcedure(QWidget* window, QEvent* event) {
    const std::optional<bool> result = HandleMessage(window, event);
    return result.value_or(false);
}

std::optional<bool> Win32Window::HandleMessage(QWidget* window, QEvent* event) {
    switch (event->type()) {
    case QEvent::Close: {
        // Closing destroys the window: its content goes first, then the loop is asked to end.
        event->accept();
        _windowHandle.clear();
        window->removeEventFilter(this);
        window->hide();
        window->deleteLater();
        Close();
        if (_quitWhenClosed)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return true;
    }
    case QEvent::Resize:
        if (_contentHandle) {
            _contentHandle->setGeometry(ClientArea());
            _contentHandle->update();
        }
        return std::nullopt;
    case QEvent::WindowActivate:
        // Qt gives the focus back to the widget that had it when the window was left; the content
        // takes it only when nothing inside it had it.
        if (_contentHandle && !_contentHandle->isAncestorOf(window->focusWidget()) &&
            window->focusWidget() != _contentHandle)
            _contentHandle->setFocus();
        return std::nullopt;
    default:
        if (event->type() == kColorSchemeChangedEvent) {
            ApplyTitleBarTheme(window);
            return true;
        }
        return std::nullopt;
    }
}

} // namespace tamarel::host
