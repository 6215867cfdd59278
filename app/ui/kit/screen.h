#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace tamarel {

class AppBar;
class Navigator;

// Asks every open screen to reload (and every money field to take the new mode), after
// valoresEnMiles changed.
void reconstruirPantallas();

// One page of the program. A screen builds its widgets in its constructor, loads when it opens
// and reloads after each action by raising its own counter (`recargar`), which keys its AsyncView.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);

    // The bar on top of the page, created on first use, with a back button while the page is not
    // the navigator's first one.
    AppBar* appBar();
    // Where the page's own content goes, below the app bar.
    QVBoxLayout* body() const { return _body; }

    // The navigator that holds this page, or null while it is not on one.
    Navigator* navigator() const;
    // Leaves this page, handing `result` to whoever pushed it and awaits it.
    void cerrar(std::optional<QVariant> result = std::nullopt);

    // The reload counter: a new value asks the page's loader for a completely new load.
    int clave() const { return _clave; }
    void recargar();

    // The page's action along its bottom edge (a floating button): snack bars stand above it.
    void setBottomAction(QWidget* action) { _bottomAction = action; }
    QWidget* bottomAction() const { return _bottomAction; }

signals:
    void claveCambiada(int clave);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncBack();

    QVBoxLayout* _outer;
    QVBoxLayout* _body;
    AppBar* _appBar = nullptr;
    QPointer<QWidget> _bottomAction;
    int _clave = 0;
};

} // namespace tamarel
