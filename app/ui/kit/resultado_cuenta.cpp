/*
 * Shows a count's result as an icon beside wrapped text in a boxed frame that keeps its room while
 * hidden. The sample labels share the text's grid cell but stay hidden, so the cell, and the
 * dialog around it, is sized for the tallest of them from the start. `mostrar` sets the "variant"
 * property, icon and text tone for a match or a mismatch, restyles the frame so the new property
 * applies, shows it and scrolls the nearest scroll area whose content holds it.
 */
#include "ui/kit/resultado_cuenta.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>

#include "ui/kit/icons.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {
constexpr int kIcono = 20;

// Hidden widgets that still take their room in the layout.
void guardarLugar(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    // Without this a hidden sample would take no room and the cell would shrink to the shown text.
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}
} // namespace

ResultadoCuenta::ResultadoCuenta(const QStringList& muestras, QWidget* parent) : QFrame(parent) {
    setProperty("kitRole", QStringLiteral("box"));
    auto* grilla = new QGridLayout(this);
    grilla->setContentsMargins(Space::m, Space::m, Space::m, Space::m);
    grilla->setHorizontalSpacing(Space::s);
    grilla->setVerticalSpacing(0);
    _icono = new IconView(Glyph::checkCircle, kIcono, &ColorRoles::onPrimaryContainer, this);
    grilla->addWidget(_icono, 0, 0, Qt::AlignTop);
    _texto = makeLabel(QString(), TextStyle::Strong, Tone::Normal, this);
    _texto->setWordWrap(true);
    _texto->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grilla->addWidget(_texto, 0, 1);
    // The longest texts share the text's cell, unseen: the cell is as tall as the tallest of them.
    for (const QString& m : muestras) {
        auto* muestra = makeLabel(m, TextStyle::Strong, Tone::Normal, this);
        muestra->setWordWrap(true);
        guardarLugar(muestra);
        muestra->hide();
        // Every sample goes into row 0, column 1, the same cell as `_texto`, so they overlap
        // rather than stack.
        grilla->addWidget(muestra, 0, 1);
    }
    grilla->setColumnStretch(1, 1);
    // The frame itself keeps its room while hidden, so showing it later moves nothing around it.
    guardarLugar(this);
    hide();
}

void ResultadoCuenta::mostrar(bool exacto, const QString& texto) {
    setProperty("variant", exacto ? QStringLiteral("primary") : QStringLiteral("error"));
    _icono->setGlyph(exacto ? Glyph::checkCircle : Glyph::warning);
    _icono->setRole(exacto ? &ColorRoles::onPrimaryContainer : &ColorRoles::onErrorContainer);
    setTone(_texto, exacto ? Tone::OnPrimaryContainer : Tone::OnErrorContainer);
    _texto->setText(texto);
    // A changed dynamic property does not restyle by itself; unpolishing and polishing again
    // applies style sheet rules keyed on "variant".
    style()->unpolish(this);
    style()->polish(this);
    show();
    // Walks up from the parent to the first scroll area whose content holds this result.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // An area that holds this result outside its content widget does not scroll it; the
            // search goes on upward.
            if (!area->widget() || !area->widget()->isAncestorOf(this))
                continue;
            area->ensureWidgetVisible(this, 0, 0);
            // The field being typed in stays in view before the result does.
            QWidget* foco = QApplication::focusWidget();
            if (foco && area->widget()->isAncestorOf(foco))
                area->ensureWidgetVisible(foco, 0, 0);
            break;
        }
}

void ResultadoCuenta::ocultar() {
    // Hidden, it still holds its place through the retained size.
    hide();
}

} // namespace tamarel
