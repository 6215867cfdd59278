#include "program_icon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tamarel::host {

namespace {

int AtLeast(int minimum, double value) {
    return std::max(minimum, static_cast<int>(std::lround(value)));
}

} // namespace

QIcon ProgramIcon() {
    // The brand's seed green with the product's initial, drawn for each size so small sizes stay
    // sharp. The initial is two whole-pixel bars rather than a glyph: the icon is made before the
    // first window, and text there would load the system's fonts and their engines up front.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x0B, 0x6E, 0x4F));
        const qreal radius = size * 0.22;
        painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);

        const int barWidth = AtLeast(8, size * 0.56);
        const int barHeight = AtLeast(2, size * 0.15);
        const int stemWidth = AtLeast(3, size * 0.19);
        const int height = AtLeast(9, size * 0.52);
        // The stem is centred under the bar with the same leftover on each side.
        const int stem = stemWidth + (barWidth - stemWidth) % 2;
        const int left = (size - barWidth) / 2;
        const int top = (size - height) / 2;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::white);
        painter.drawRect(left, top, barWidth, barHeight);
        painter.drawRect(left + (barWidth - stem) / 2, top, stem, height);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tamarel::host
