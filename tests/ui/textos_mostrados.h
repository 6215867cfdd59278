#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <string>

#include "ui/kit/format.h"
#include "ui/kit/tabla.h"

// Whatever a page was given, no widget of it shows more than a few bounded texts: a widget given
// megabytes lays them out for seconds and grows the process by gigabytes.
namespace tamarel::test {

inline constexpr int kTextoMasLargo = 4 * kTextoMostradoMaximo + 200;

// The longest text `w` shows, read whole or, for a list, row by row.
inline QString textoMostrado(QWidget* w) {
    QString texto;
    const auto tomar = [&texto](const QString& t) {
        if (t.size() > texto.size())
            texto = t;
    };
    if (auto* l = qobject_cast<QLabel*>(w))
        texto = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        texto = e->text();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        texto = p->toPlainText();
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        texto = t->toPlainText();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        texto = b->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i)
            tomar(c->itemText(i));
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
        for (QAction* a : m->actions())
            tomar(a->text());
    } else if (auto* t = qobject_cast<Tabla*>(w)) {
        for (int r = -1; r < t->filas(); ++r)
            for (int c = 0; c < t->columnas(); ++c)
                tomar(t->texto(r, c));
    } else if (qobject_cast<QAbstractItemView*>(w)) {
        // Rows are bounded where they are painted.
    } else {
        // A widget that paints its own texts tells them to assistive technology.
        texto = w->accessibleName() + w->accessibleDescription();
    }
    if (w->toolTip().size() > texto.size())
        texto = w->toolTip();
    return texto;
}

// Every widget under `raiz` (the window, with its dialogs and snack bars) against the bound.
inline void revisarTextosMostrados(QWidget* raiz, const std::string& caso) {
    QList<QWidget*> widgets = raiz->findChildren<QWidget*>();
    widgets.prepend(raiz);
    for (QWidget* w : widgets) {
        const QString texto = textoMostrado(w);
        EXPECT_LE(texto.size(), kTextoMasLargo)
            << caso << ": " << w->metaObject()->className() << " " << w->objectName().toStdString()
            << " shows " << texto.size() << " characters, ending \"" << texto.right(60).toStdString() << "\"";
        EXPECT_FALSE(texto.contains(QStringLiteral("json.exception")))
            << caso << ": " << texto.left(200).toStdString();
    }
}

// No shown label under `raiz` is wider than the viewport of the scroll area it scrolls in, nor
// needs to be: a word longer than a line breaks, so a long name neither widens a page past its
// window nor runs out of a page whose width is capped.
inline void revisarAnchosMostrados(QWidget* raiz, const std::string& caso) {
    for (QLabel* l : raiz->findChildren<QLabel*>()) {
        if (!l->isVisible())
            continue;
        for (QWidget* w = l->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                // The least width a layout gives it, as Qt takes it.
                const int minimo = l->minimumWidth() > 0 ? l->minimumWidth()
                                   : l->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored
                                       ? 0
                                       : l->minimumSizeHint().width();
                const std::string cual = caso + ": " + l->objectName().toStdString() + " \"" +
                                         l->text().left(40).toStdString() + "\"";
                EXPECT_LE(l->width(), area->viewport()->width()) << cual;
                EXPECT_LE(minimo, l->width()) << cual;
                break;
            }
    }
}

} // namespace tamarel::test
