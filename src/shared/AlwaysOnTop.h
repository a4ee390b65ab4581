#pragma once
// Keeping a window above all others that are not kept on top themselves.

class QWidget;

namespace kes {

// Keeps or releases a window above others without losing its place or size and
// without hiding it even for a moment.
void setAlwaysOnTop(QWidget* w, bool on);
bool isAlwaysOnTop(const QWidget* w);

} // namespace kes
