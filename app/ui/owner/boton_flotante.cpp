/*
 * Keeps a button floating at the bottom right of a parent widget. botonFlotante makes a tonal
 * button with a Flotador helper owned by it; the helper watches the parent's resize and show
 * events and the button's font changes, and moves the button each time. ponerTextoFlotante changes
 * the text and finds that helper by its object name to place the button again.
 */
#include "ui/owner/boton_flotante.h"

#include <QEvent>
#include <QPushButton>
#include <vector>

#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace tamarel::owner {

namespace {

class Flotador : public QObject {
public:
    // Parented to the button, the helper is deleted with it; it filters events of both the parent
    // and the button.
    Flotador(QPushButton* boton, QWidget* parent) : QObject(boton), _boton(boton), _parent(parent) {
        parent->installEventFilter(this);
        boton->installEventFilter(this);
    }
    // adjustSize runs first so the width used for the corner is that of the current text. raise
    // keeps the button above siblings added later.
    void colocar() {
        _boton->adjustSize();
        _boton->move(_parent->width() - _boton->width() - Space::l,
                     _parent->height() - _boton->height() - Space::l);
        _boton->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((watched == _parent && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) ||
            (watched == _boton && event->type() == QEvent::FontChange))
            colocar();
        // Returning false lets every event go on to its target; the filter only watches.
        return false;
    }

private:
    QPushButton* _boton;
    QWidget* _parent;
};

} // namespace

QPushButton* botonFlotante(QWidget* parent, char16_t glyph, const QString& text) {
    QPushButton* boton = makeButton(glyph, text, ButtonVariant::Tonal, parent);
    auto* f = new Flotador(boton, parent);
    f->setObjectName(QStringLiteral("flotador"));
    f->colocar();
    return boton;
}

void ponerTextoFlotante(QPushButton* boton, const QString& text) {
    boton->setText(text);
    // Only a direct child named "flotador" counts; a button not made by botonFlotante just takes
    // the new text.
    if (auto* f = boton->findChild<Flotador*>(QStringLiteral("flotador"), Qt::FindDirectChildrenOnly))
        f->colocar();
}

} // namespace tamarel::owner
