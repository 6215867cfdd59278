/*
 * Lays out plain text in lines that may break inside a word. componer fills a QTextLayout line by
 * line at a width and alignment. medidaPartida returns the box those lines take, and pintarPartido
 * draws them clipped to a box. partePalabras tells whether a text needs this rather than Qt's word
 * wrap.
 */
#include "ui/kit/lineas_partidas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>
#include <algorithm>

namespace tamarel {

namespace {

// The lines of `texto` at `ancho` in `capa`, each placed by `alineado` within `ancho`; the box
// they take.
QSizeF componer(QTextLayout& capa, qreal ancho, Qt::Alignment alineado) {
    QTextOption opcion;
    // Breaks between words, and inside a word only where that word alone is wider than the line.
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(opcion);
    // The leading goes between lines, not above the first: two 17-high lines with a leading of 1
    // take 35.
    const qreal interlineado = QFontMetricsF(capa.font()).leading();
    qreal alto = 0;
    qreal anchoMayor = 0;
    capa.beginLayout();
    for (QTextLine linea = capa.createLine(); linea.isValid(); linea = capa.createLine()) {
        linea.setLineWidth(ancho);
        if (linea.lineNumber() > 0)
            alto += interlineado;
        const qreal natural = linea.naturalTextWidth();
        qreal x = 0;
        if (alineado & Qt::AlignRight)
            x = ancho - natural;
        else if (alineado & Qt::AlignHCenter)
            x = (ancho - natural) / 2;
        linea.setPosition(QPointF(std::max<qreal>(0, x), alto));
        alto += linea.height();
        anchoMayor = std::max(anchoMayor, natural);
    }
    capa.endLayout();
    // The width is the widest line's natural width, not the width given, so a short text asks for
    // less.
    return {anchoMayor, alto};
}

// A plain text's line breaks as a text layout takes them.
QString enLineas(QString texto) {
    // QTextLayout starts a new line at QChar::LineSeparator, so each '\n' is swapped for it.
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return texto;
}

} // namespace

int anchoPorPalabra(const QFont& fuente) {
    return kLetrasPorPalabra * QFontMetrics(fuente).averageCharWidth();
}

bool partePalabras(const QFont& fuente, const QString& texto) {
    // The longest word, as Qt measures a wrapped text at no width.
    const int palabra = QFontMetrics(fuente).boundingRect(0, 0, 0, 2000, Qt::TextWordWrap, texto).width();
    return palabra > anchoPorPalabra(fuente);
}

QSize medidaPartida(const QFont& fuente, const QString& texto, int ancho) {
    QTextLayout capa(enLineas(texto), fuente);
    const QSizeF t = componer(capa, std::max(0, ancho), Qt::AlignLeft);
    // Rounded up so that the box never cuts a fraction: a height of 35.2 asks for 36.
    return {qCeil(t.width()), qCeil(t.height())};
}

void pintarPartido(QPainter& p, const QRect& caja, const QFont& fuente, const QString& texto,
                   Qt::Alignment alineado) {
    QTextLayout capa(enLineas(texto), fuente);
    const QSizeF tam = componer(capa, caja.width(), alineado);
    qreal y = caja.top();
    if (alineado & Qt::AlignVCenter)
        y += (caja.height() - tam.height()) / 2;
    else if (alineado & Qt::AlignBottom)
        y += caja.height() - tam.height();
    p.save();
    // IntersectClip keeps any clip the caller already set, and restore gives it back afterwards.
    p.setClipRect(caja, Qt::IntersectClip);
    capa.draw(&p, QPointF(caja.left(), y));
    p.restore();
}

} // namespace tamarel
