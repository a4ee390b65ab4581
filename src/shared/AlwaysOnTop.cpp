#include "shared/AlwaysOnTop.h"

#include <QWidget>
#include <QWindow>

namespace kes {

void setAlwaysOnTop(QWidget* w, bool on) {
    Qt::WindowFlags flags = w->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == w->windowFlags()) return;
    const QRect geometry = w->geometry();
    const bool visible = w->isVisible();
    if (QWindow* native = w->windowHandle()) {
        // QWidget::setWindowFlags would re-create the native window, hiding it; the
        // platform window takes the flag in place instead (on X11 as _NET_WM_STATE_ABOVE).
        w->overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        w->setWindowFlags(flags);
    }
    if (w->geometry() != geometry) w->setGeometry(geometry);
    if (visible && !w->isVisible()) w->show();
}

bool isAlwaysOnTop(const QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace kes
