#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace tamarel::host {

// Events the host posts to its own window for desktop notifications that have no Qt event.
inline const QEvent::Type kColorSchemeChangedEvent = static_cast<QEvent::Type>(QEvent::User + 101);

// Supplies the monitor DPI used to size a new window; the engine answers it in the program.
using DpiProvider = int (*)(QPoint point, void* context);

// The program's top-level window: a native window that shows one content child, with the window
// messages (here: the window's events) going through HandleMessage.
class Win32Window : public QObject {
public:
    Win32Window();
    ~Win32Window() override;

    // Creates the (still invisible) window, scaled for the monitor nearest to `origin`, and prepares
    // its content; false when either fails.
    bool Open(const QString& title, QPoint origin, QSize size);
    void Close();
    QRect ClientArea() const;
    void AttachContent(QWidget* content);
    void SetQuitWhenClosed(bool quitWhenClosed);
    // Shows the window maximised; whether it was visible before.
    bool ShowMaximized();

    QWidget* windowHandle() const { return _windowHandle.data(); }
    QWidget* contentHandle() const { return _contentHandle.data(); }

    void setDpiProvider(DpiProvider provider, void* context);

    static int openWindowCount();
    static bool windowClassRegistered();

protected:
    // The result when the message was handled here (true: consumed), none for default processing.
    virtual std::optional<bool> HandleMessage(QWidget* window, QEvent* event);
    virtual bool PrepareContent() { return true; }
    virtual void ReleaseContent() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool WindowProcedure(QWidget* window, QEvent* event);

    bool _quitWhenClosed = false;
    QPointer<QWidget> _windowHandle;
    QPointer<QWidget> _contentHandle;
    DpiProvider _dpiProvider = nullptr;
    void* _dpiContext = nullptr;
};

} // namespace tamarel::host
