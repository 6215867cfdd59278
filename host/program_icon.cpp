#include "program_icon.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace tamarel::host {

QIcon ProgramIcon() {
    // The brand's seed green with the product's initial, drawn for each size so small sizes stay sharp.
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
        QFont font;
        font.setBold(true);
        font.setPixelSize(std::max(8, static_cast<int>(size * 0.68)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("T"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tamarel::host
