#include "app/AppIcon.h"

#ifndef _WIN32
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#endif

namespace padex::app {

QIcon AppIcon() {
#ifdef _WIN32
    // The same picture as the executable's own icon; read by Qt's ICO image plugin.
    return QIcon(QStringLiteral(":/padex-config.ico"));
#else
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
#endif
}

}  // namespace padex::app
