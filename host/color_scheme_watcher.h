#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tamarel::host {

// Listens for the desktop's colour-scheme changes and tells the window, which re-applies its title
// bar. Without a session bus it does nothing.
class ColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemeWatcher(QWidget* window, QObject* parent = nullptr);

private slots:
    void onSettingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    QPointer<QWidget> _window;
};

} // namespace tamarel::host
