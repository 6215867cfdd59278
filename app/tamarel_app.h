#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/kit/screen.h"

namespace tamarel {

class Navigator;
class Services;

// The root application view: the navigator with `home` as its first page, wrapped once by
// `vigilar` (the update watcher), in the theme mode that Services holds.
class TamarelApp : public QWidget {
    Q_OBJECT
public:
    TamarelApp(Services& services, Screen* home, const std::function<QWidget*(QWidget*)>& vigilar,
               QWidget* parent = nullptr);
    ~TamarelApp() override;

    Screen* home() const { return _home; }
    Navigator* navigator() const { return _navigator; }

private:
    void aplicarTema();
    // Every screen reloads, so that it re-reads the thousands flag.
    void reconstruir();

    Services& _services;
    QPointer<Screen> _home;
    Navigator* _navigator;
};

} // namespace tamarel
