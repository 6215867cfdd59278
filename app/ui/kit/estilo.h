#pragma once

#include <QProxyStyle>

class QApplication;
class QPainterPath;

namespace tamarel {

// The application's style: Fusion, with the keyboard focus drawn as a ring in the control's own
// shape (the pill of a button, the rounded box of a chip or a segment) and only while the focus
// came from the keyboard; a click leaves no frame behind.
class EstiloKit : public QProxyStyle {
    Q_OBJECT
public:
    EstiloKit();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    // A tool button's ring goes with its label: under the style sheet its frame draws no focus.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    // A scroll area is no focus stop: it shows no ring, and the page follows the focus of the
    // controls inside it.
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};

// Whether `widget` shows its focus ring now: it has the focus, and the focus came from the keyboard.
bool anilloVisible(const QWidget* widget);
// Whether focus that `widget` takes for `motivo` is the keyboard's: Tab, Shift+Tab, or the focus
// given back when a dialog closes, in a window where no click has come since the last key.
bool focoDelTeclado(const QWidget* widget, Qt::FocusReason motivo);
// The focus ring of a control that paints itself, along `forma` (the control's own outline, in its
// coordinates), in the colour `tinta`. Paints nothing unless anilloVisible(widget).
void pintarAnillo(QPainter& painter, const QWidget* widget, const QPainterPath& forma, const QColor& tinta);
// The ring of a rounded control that paints itself, as the style draws a button's: inside its edge,
// its corners of `radio` followed, in the primary colour.
void pintarAnilloDentro(QPainter& painter, const QWidget* widget, qreal radio);

// Installs the style on `app`, and forgets a keyboard focus on every click, so that a control
// clicked after Tab was pressed once shows no ring. Enter presses the focused button, as Space does,
// on every button of the program; it reaches no other control (a text field keeps it).
void instalarEstilo(QApplication& app);

} // namespace tamarel
