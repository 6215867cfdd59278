/*
 * Lays tiles out in rows by hand, with no layout object. `columnas` picks how many columns fit the
 * width, `anchoTile` splits that width into equal columns, and `place` walks the tiles row by row,
 * each row as tall as its tallest tile. `place` serves both for measuring (`heightForWidth`,
 * `sizeHint`) and for moving the tiles (adding tiles, resizes, layout requests), so the height the
 * wrap reports is the height its placing uses.
 */
#include "ui/kit/responsive_wrap.h"

#include <QEvent>
#include <cmath>

#include "ui/kit/theme.h"

namespace tamarel {

namespace {
constexpr int kGap = Space::m;

// A tile's own height at a width: what it asks for, never less than its minimum.
int alto(const QWidget* t, int w) {
    // A tile with height-for-width is measured at the column width, so wrapped text gets its real
    // height.
    const int pedido = t->hasHeightForWidth() ? t->heightForWidth(w) : t->sizeHint().height();
    return qMax(pedido, qMax(t->minimumSizeHint().height(), t->minimumHeight()));
}
} // namespace

ResponsiveWrap::ResponsiveWrap(QList<QWidget*> children, qreal anchoMinimo, QWidget* parent)
    : QWidget(parent), _anchoMinimo(anchoMinimo) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    addTiles(children);
}

void ResponsiveWrap::addTile(QWidget* tile) {
    addTiles({tile});
}

void ResponsiveWrap::addTiles(const QList<QWidget*>& tiles) {
    if (tiles.isEmpty())
        return;
    for (QWidget* tile : tiles) {
        // A tile that is already the wrap's child keeps its parent.
        if (tile->parentWidget() != this)
            tile->setParent(this);
        _tiles.append(tile);
        tile->show();
    }
    updateGeometry();
    place(width(), true);
}

int ResponsiveWrap::columnas(qreal ancho, qreal anchoMinimo) {
    // A non-positive minimum width gives the maximum of 4 columns.
    if (anchoMinimo <= 0)
        return 4;
    // For example, 500 wide with a minimum of 150 gives floor(3.33) = 3 columns; 100 wide gives 0,
    // raised to 1; 1000 wide gives 6, cut to 4.
    const qreal n = std::floor(ancho / anchoMinimo);
    return static_cast<int>(qBound<qreal>(1, n, 4));
}

qreal ResponsiveWrap::anchoTile(qreal ancho, int columnas) {
    // The gaps between columns come out first: 3 columns leave 2 gaps, and the rest is split in
    // three.
    return (ancho - kGap * (columnas - 1)) / columnas;
}

int ResponsiveWrap::place(int width, bool apply) const {
    const int n = columnas(width, _anchoMinimo);
    const qreal tileW = anchoTile(width, n);
    int y = 0;
    for (int start = 0; start < _tiles.size(); start += n) {
        int rowH = 0;
        // The last row may hold fewer than `n` tiles.
        for (int i = start; i < qMin<int>(start + n, _tiles.size()); ++i) {
            QWidget* t = _tiles[i];
            rowH = qMax(rowH, alto(t, static_cast<int>(tileW)));
        }
        if (apply) {
            for (int i = start; i < qMin<int>(start + n, _tiles.size()); ++i) {
                QWidget* t = _tiles[i];
                const int col = i - start;
                // Both edges are rounded from the exact column position, so rounding never adds up
                // along a row; each tile ends where its gap starts, and widths may differ by a
                // pixel.
                const int x = static_cast<int>(std::round(col * (tileW + kGap)));
                const int w = static_cast<int>(std::round((col + 1) * (tileW + kGap) - kGap)) - x;
                t->setGeometry(x, y, w, alto(t, w));
            }
        }
        // Every row adds a gap after it; the last one is taken off on return, and no tiles means a
        // height of 0.
        y += rowH + kGap;
    }
    return _tiles.isEmpty() ? 0 : y - kGap;
}

int ResponsiveWrap::heightForWidth(int width) const {
    return place(width, false);
}

QSize ResponsiveWrap::sizeHint() const {
    // The preferred width fits two columns at their minimum.
    const int w = static_cast<int>(_anchoMinimo * 2 + kGap);
    return {w, heightForWidth(w)};
}

QSize ResponsiveWrap::minimumSizeHint() const {
    return {static_cast<int>(qMin<qreal>(_anchoMinimo, 120)), 0};
}

void ResponsiveWrap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width(), true);
}

bool ResponsiveWrap::event(QEvent* event) {
    // A layout request means a tile may want another size, so the wrap measures again and replaces
    // its tiles.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place(width(), true);
    }
    return QWidget::event(event);
}

} // namespace tamarel
