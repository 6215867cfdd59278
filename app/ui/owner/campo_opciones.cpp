/*
 * Paints a drop-down selector as an outlined field in the kit's text-field measures. The field is
 * a rounded border with a gap cut into its top edge where the small label sits, an expand arrow at
 * the right, and the current text cut short with an ellipsis before the arrow. Border and label
 * turn primary while focused and fade to translucent surface colours when disabled. Theme changes
 * and label changes repaint it.
 */
#include "ui/owner/campo_opciones.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

namespace tamarel {

namespace {

// The kit's text field's measures.
constexpr int kAlto = 56;
constexpr int kEtiqueta = 12;
constexpr int kTexto = 16;
constexpr int kLado = Space::l;
constexpr int kFlecha = 24;
constexpr int kRadio = 4;

} // namespace

CampoOpciones::CampoOpciones(QString etiqueta, QWidget* parent)
    : Desplegable(parent), _etiqueta(std::move(etiqueta)) {
    setProperty("kitRole", QStringLiteral("campoOpciones"));
    setAccessibleName(_etiqueta);
    setFixedHeight(kAlto);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read from the theme on every paint, so a theme change needs only a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void CampoOpciones::setEtiqueta(const QString& etiqueta) {
    // An unchanged label skips the repaint and the accessible-name update.
    if (etiqueta == _etiqueta)
        return;
    _etiqueta = etiqueta;
    setAccessibleName(etiqueta);
    update();
}

void CampoOpciones::paintEvent(QPaintEvent*) {
    const ColorRoles& c = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool foco = hasFocus();
    QColor borde = foco ? c.primary : c.outline;
    QColor tinta = foco ? c.primary : c.onSurfaceVariant;
    QColor texto = c.onSurface;
    if (!isEnabled()) {
        borde = tinta = texto = c.onSurface;
        borde.setAlphaF(0.12f);
        tinta.setAlphaF(0.38f);
        texto.setAlphaF(0.38f);
    }
    // The focused border is 2 px. Half of the width is inset on each side so the stroke stays
    // inside the widget.
    const qreal w = foco ? 2.0 : 1.0;
    // The top edge drops by half the label's height, so the border line runs through the label's
    // middle. Focused: 1 + 6 = 7 px from the top.
    const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2 + kEtiqueta / 2.0, -w / 2, -w / 2);
    const QFont fuenteEtiqueta = Theme::textFont(kEtiqueta);
    const int anchoEtiqueta = QFontMetrics(fuenteEtiqueta).horizontalAdvance(_etiqueta);
    // Save and restore keep the notch clip on the border alone; the label and text are drawn
    // unclipped.
    p.save();
    // An empty label leaves the border whole.
    if (anchoEtiqueta > 0) {
        // A notch in the top edge for the label.
        QRegion recorte(rect());
        // The gap reaches 4 px past each side of the label's text and is 2 px taller than the
        // label's size.
        recorte -= QRegion(kLado - 4, 0, anchoEtiqueta + 8, kEtiqueta + 2);
        p.setClipRegion(recorte);
    }
    QPainterPath contorno;
    contorno.addRoundedRect(r, kRadio, kRadio);
    p.setPen(QPen(borde, w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(contorno);
    p.restore();
    p.setFont(fuenteEtiqueta);
    p.setPen(tinta);
    p.drawText(QRect(kLado, 0, anchoEtiqueta + 1, kEtiqueta + 2), Qt::AlignLeft | Qt::AlignVCenter,
               _etiqueta);
    // The inner area is inset a full side margin on the left and half of one on the right, so the
    // arrow sits nearer the edge.
    const QRect dentro = r.toRect().adjusted(kLado, 0, -kLado / 2, 0);
    p.setFont(Theme::iconFont(kFlecha));
    p.drawText(dentro, Qt::AlignRight | Qt::AlignVCenter, QString(QChar(Glyph::expandMore)));
    const QFont fuenteTexto = Theme::textFont(kTexto);
    p.setFont(fuenteTexto);
    p.setPen(texto);
    // The text stops before the arrow plus a small gap, and is elided to that width.
    const QRect zonaTexto = dentro.adjusted(0, 0, -(kFlecha + Space::s), 0);
    p.drawText(zonaTexto, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fuenteTexto).elidedText(currentText(), Qt::ElideRight, zonaTexto.width()));
}

} // namespace tamarel
