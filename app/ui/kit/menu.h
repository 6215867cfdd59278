#pragma once

#include <QMenu>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class QApplication;

namespace tamarel {

// Where a popup of `tamano` goes beside `ancla` inside `ventana` (all in the same coordinates):
// under the anchor, starting at its left edge, or ending at its right edge when it would pass the
// window's right edge; above the anchor when there is no room under it; never outside the window,
// and never larger than it.
QRect lugarEmergente(QSize tamano, const QRect& ancla, const QRect& ventana);

// A menu of the kit: an entry marked with `marcarPeligro` is written in the error colour
// ("Eliminar", "Anular").
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent = nullptr);

    // Adds an entry that gives `valor` through `elegida`; at most
    // kTextoEtiquetaMaximo characters of its text show.
    QAction* agregar(const QString& texto, const QVariant& valor, bool peligro = false);
    static void marcarPeligro(QAction* accion, bool peligro = true);

signals:
    // An entry was chosen: its value.
    void elegida(const QVariant& valor);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void paintEvent(QPaintEvent* event) override;
};

// Opens `menu` beside `ancla`, a rectangle in `widget`'s coordinates (a list row's `rectAccion` in
// the list's viewport, or a button's rect()), placed inside `widget`'s window with every entry whole.
void abrirMenu(QMenu* menu, QWidget* widget, const QRect& ancla);

// One option of a chooser.
struct OpcionElector {
    QString texto;
    QVariant valor;
};

// Opens a chooser of `opciones` beside `ancla` (in `widget`'s coordinates) inside the window, at
// least as wide as the anchor, the option whose value is `actual` checked. `elegido` gets the value
// of an option chosen other than the current one; choosing the current one or dismissing the
// chooser changes nothing. The chooser deletes itself when it closes.
Menu* abrirElector(QWidget* widget, const QRect& ancla, const QVector<OpcionElector>& opciones,
                   const QVariant& actual, std::function<void(const QVariant&)> elegido);

// Every combo box of the application opens its list inside its window with every entry whole
// (Qt sizes it for the screen, and a few pixels short of its rows under the style sheet).
void instalarEmergentes(QApplication& app);

} // namespace tamarel
