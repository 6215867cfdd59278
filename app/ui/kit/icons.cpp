/*
 * Draws glyphs of the icon font in theme colours. drawGlyph paints one centred character.
 * GlyphEngine calls it for QIcon whenever a picture is needed and keeps the last pixmap it made.
 * IconView is a fixed-size widget that paints a glyph, optionally over a filled circle, and
 * repaints on every Theme::changed.
 */
#include "ui/kit/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <algorithm>

namespace tamarel {

void drawGlyph(QPainter* p, const QRect& rect, char16_t glyph, QColor color) {
    p->save();
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setPen(color);
    // The point size is the rect's shorter side, at least 1: a 24×16 rect gets a 16-pixel glyph
    // and an empty rect gets 1.
    p->setFont(Theme::iconFont(qMax(1, qMin(rect.width(), rect.height()))));
    p->drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
    p->restore();
}

namespace {

// Paints the glyph when asked, so the colour is the one of the scheme in use at that moment.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(char16_t glyph, Role role) : _glyph(glyph), _role(role) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = Theme::color(_role);
        // The same 0.38 alpha that IconView uses for a disabled widget.
        if (mode == QIcon::Disabled)
            c.setAlphaF(0.38f);
        drawGlyph(p, rect, _glyph, c);
    }

    // Buttons ask for their icon's picture at every paint: the last one is kept while its size,
    // mode and colour stay the same.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QRgb color = Theme::color(_role).rgba();
        // The colour is part of the key, so after a scheme change the next request paints anew,
        // although the engine is never told of the change.
        if (!_pixmap.isNull() && _pixmap.size() == size && _mode == mode && _color == color)
            return _pixmap;
        QPixmap pm(size);
        // Filled transparent first, so only the glyph covers the pixmap.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        _pixmap = pm;
        _mode = mode;
        _color = color;
        return pm;
    }

    // A clone starts with an empty cache and repaints on its first request.
    QIconEngine* clone() const override { return new GlyphEngine(_glyph, _role); }

private:
    char16_t _glyph;
    Role _role;
    QPixmap _pixmap;
    QIcon::Mode _mode = QIcon::Normal;
    // Never read before the first paint: a null _pixmap already forces that paint.
    QRgb _color = 0;
};

} // namespace

QIcon glyphIcon(char16_t glyph, Role role) {
    return QIcon(new GlyphEngine(glyph, role));
}

IconView::IconView(char16_t glyph, int pixelSize, Role role, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _size(pixelSize), _role(role) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // update has overloads, and qOverload picks the one with no argument, which repaints the whole
    // widget.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void IconView::setGlyph(char16_t glyph) {
    _glyph = glyph;
    update();
}

void IconView::setRole(Role role) {
    _role = role;
    update();
}

void IconView::setCirculo(Role fondo, int diametro) {
    _circulo = fondo;
    // Without a role the diameter drops to 0, so sizeHint falls back to the glyph's size.
    _diametro = fondo ? diametro : 0;
    // The circle can change the size hint, so the layout is told before the repaint.
    updateGeometry();
    update();
}

QSize IconView::sizeHint() const {
    // A 24-pixel glyph in a 40-pixel circle asks for 40×40.
    const int lado = std::max(_size, _diametro);
    return {lado, lado};
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_circulo) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fondo = Theme::color(_circulo);
        if (!isEnabled())
            fondo.setAlphaF(0.38f);
        p.setBrush(fondo);
        p.drawEllipse(
            QRectF((width() - _diametro) / 2.0, (height() - _diametro) / 2.0, _diametro, _diametro));
    }
    QColor c = Theme::color(_role);
    if (!isEnabled())
        c.setAlphaF(0.38f);
    const QRect r((width() - _size) / 2, (height() - _size) / 2, _size, _size);
    drawGlyph(&p, r, _glyph, c);
}

} // namespace tamarel
