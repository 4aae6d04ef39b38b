#include "app/AppIcon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace padex::app {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal m = size / 16.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x8c));  // the cap's side
        p.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), 3 * m, 3 * m);
        p.setBrush(QColor(0x3a, 0x7b, 0xd5));  // its top
        p.drawRoundedRect(QRectF(2 * m, 1.5 * m, size - 4 * m, size - 5 * m), 2.5 * m, 2.5 * m);
        QFont f;
        f.setBold(true);
        f.setPixelSize(int(size * 0.6));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2 * m, 1.5 * m, size - 4 * m, size - 5 * m), Qt::AlignCenter,
                   QStringLiteral("P"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace padex::app
