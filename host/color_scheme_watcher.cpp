/*
 * Subscribes to the desktop portal's SettingChanged signal on the session bus and, for the
 * appearance colour-scheme key, posts kColorSchemeChangedEvent to the window, where
 * Win32Window::HandleMessage re-reads the scheme and reapplies the title-bar theme.
 */
#include "color_scheme_watcher.h"

#include "win32_window.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace tamarel::host {

ColorSchemeWatcher::ColorSchemeWatcher(QWidget* window, QObject* parent) : QObject(parent), _window(window) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void ColorSchemeWatcher::onSettingChanged(const QString& settingsNamespace, const QString& key,
                                          const QDBusVariant&) {
    if (settingsNamespace != QLatin1String("org.freedesktop.appearance") ||
        key != QLatin1String("color-scheme"))
        return;
    // The QPointer is null once the window is gone; the signal's value is dropped because the
    // handler reads the setting again.
    if (_window)
        QCoreApplication::postEvent(_window, new QEvent(kColorSchemeChangedEvent));
}

} // namespace tamarel::host
