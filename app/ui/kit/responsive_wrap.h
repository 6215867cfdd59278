#pragma once

#include <QList>
#include <QWidget>

namespace tamarel {

// Tiles in rows: as many columns as `anchoMinimo` fits (1 to 4), equal widths, 12 px gaps.
class ResponsiveWrap : public QWidget {
    Q_OBJECT
public:
    ResponsiveWrap(QList<QWidget*> children, qreal anchoMinimo, QWidget* parent = nullptr);
    void addTile(QWidget* tile);
    // Adds several and places them once. A tile made as the wrap's child is not moved, and a
    // move restyles every widget in the tile.
    void addTiles(const QList<QWidget*>& tiles);

    // The number of columns for an available width.
    static int columnas(qreal ancho, qreal anchoMinimo);
    // Each tile's width for an available width.
    static qreal anchoTile(qreal ancho, int columnas);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> _tiles;
    qreal _anchoMinimo;
};

} // namespace tamarel
