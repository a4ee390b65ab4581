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
    // QWidget::setWindowFlags would re-create a shown window, hiding it, and would
    // turn a window placed by its client area into one placed by its frame. The
    // flag goes to the platform window in place instead (on X11 _NET_WM_STATE_ABOVE);
    // a window not created yet takes it when it is.
    w->overrideWindowFlags(flags);
    if (QWindow* native = w->windowHandle()) native->setFlags(flags);
    if (w->geometry() != geometry) w->setGeometry(geometry);
    if (visible && !w->isVisible()) w->show();
}

bool isAlwaysOnTop(const QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace kes
