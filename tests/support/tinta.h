#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <optional>

namespace tamarel::test {

// The box of what is painted inside `r` of `imagen`: the pixels that stand out from the one at
// `r`'s top left corner (the background there). Empty when nothing does.
inline QRect tintaEn(const QImage& imagen, const QRect& r) {
    const QRect dentro = r & imagen.rect();
    if (dentro.isEmpty())
        return {};
    const QColor fondo = imagen.pixelColor(dentro.topLeft());
    QRect caja;
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            const QColor c = imagen.pixelColor(x, y);
            const int d = std::abs(c.red() - fondo.red()) + std::abs(c.green() - fondo.green()) +
                          std::abs(c.blue() - fondo.blue()) + std::abs(c.alpha() - fondo.alpha());
            if (d > 90)
                caja |= QRect(x, y, 1, 1);
        }
    return caja;
}

// Where the first ink inside `r` of `w` starts, in the coordinates of `columna`; none when nothing
// is painted there.
inline std::optional<int> inicioDeTinta(QWidget* w, const QRect& r, const QWidget* columna) {
    const QRect tinta = tintaEn(w->grab().toImage(), r);
    if (tinta.isEmpty())
        return std::nullopt;
    return w->mapTo(columna, tinta.topLeft()).x();
}

// The label under `dentro` that shows exactly `texto`, if any.
inline QLabel* etiquetaCon(const QWidget* dentro, const QString& texto) {
    for (QLabel* l : dentro->findChildren<QLabel*>())
        if (l->text() == texto)
            return l;
    return nullptr;
}

} // namespace tamarel::test
