#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace padex::app {

QIcon AppIcon() {
    // Rendered here rather than left to an icon-engine plugin, which a system may lack.
    QSvgRenderer svg(QStringLiteral(":/padex-config.svg"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        svg.render(&p);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace padex::app
