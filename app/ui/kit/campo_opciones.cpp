/*
 * Paints a drop-down as an outlined field: pintarContorno draws the outline with the label in its
 * top edge, then the expand arrow is drawn at the right end and the current entry, elided, to its
 * left. The label also serves as the accessible name, and every theme change repaints the field in
 * the new colours.
 */
#include "ui/kit/campo_opciones.h"

#include <QPainter>

#include "ui/kit/icons.h"
#include "ui/kit/text_field.h"
#include "ui/kit/theme.h"

namespace tamarel {

namespace {

// The kit's text field's measures.
constexpr int kAlto = 56;
constexpr int kEtiqueta = 12;
constexpr int kTexto = 16;
constexpr int kLado = Space::l;
constexpr int kFlecha = 24;

} // namespace

CampoOpciones::CampoOpciones(QString etiqueta, QWidget* parent)
    : Desplegable(parent), _etiqueta(std::move(etiqueta)) {
    setProperty("kitRole", QStringLiteral("campoOpciones"));
    setAccessibleName(_etiqueta);
    setFixedHeight(kAlto);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void CampoOpciones::setEtiqueta(const QString& etiqueta) {
    // An unchanged label returns early and skips both the accessibility update and the repaint.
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
    pintarContorno(p, rect(), _etiqueta, true, hasFocus(), false, isEnabled());
    const QColor tinta = tintaFlecha();
    QColor texto = c.onSurface;
    // Disabled text is drawn at 38% opacity, over the same outline.
    if (!isEnabled())
        texto.setAlphaF(0.38f);
    // The content starts half a label height (6 px) below the top, under the label that sits in
    // the top edge; the arrow and the entry are centred vertically in what is left.
    const QRect dentro = rect().adjusted(kLado, kEtiqueta / 2, -kLado / 2, 0);
    p.setFont(Theme::iconFont(kFlecha));
    p.setPen(tinta);
    p.drawText(dentro, Qt::AlignRight | Qt::AlignVCenter, QString(QChar(Glyph::expandMore)));
    const QFont fuenteTexto = Theme::textFont(kTexto);
    p.setFont(fuenteTexto);
    p.setPen(texto);
    // The text stops an arrow's width plus Space::s short of the right edge, so elided text never
    // runs under the arrow.
    const QRect zonaTexto = dentro.adjusted(0, 0, -(kFlecha + Space::s), 0);
    p.drawText(zonaTexto, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fuenteTexto).elidedText(currentText(), Qt::ElideRight, zonaTexto.width()));
}

} // namespace tamarel
