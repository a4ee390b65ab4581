#pragma once
// The picture's own window takes no pointer: clicks, the wheel and drops belong to the
// widget under it. On X11, Qt gives a window asking for Qt::WindowTransparentForInput an
// empty input shape; Qt 6.4's Wayland plugin does not, and the picture's subsurface then
// took every click, so the menu, double-click and wheel on the picture did nothing.

class QWindow;

namespace kes {

// Gives the window's Wayland surface an empty input region, as it stands now: call it
// whenever the window is exposed, since a hidden window's surface is made anew when shown.
// Elsewhere nothing is done. It takes effect with the surface's next frame.
void letPointerThrough(QWindow* window);

} // namespace kes
