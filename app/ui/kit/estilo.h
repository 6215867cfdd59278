#pragma once

#include <QProxyStyle>

class QApplication;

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
};

// Installs the style on `app`, and forgets a keyboard focus on every click, so that a control
// clicked after Tab was pressed once shows no ring.
void instalarEstilo(QApplication& app);

} // namespace tamarel
