#pragma once
// Bringing up the picture: where it goes, and when the GL driver is first loaded.

#include <QPointer>
#include <functional>

class QWidget;
struct mpv_handle;

namespace kes {

class MpvSurface;

// Whether GL is worth trying at all; whether it works is found out when the picture is
// first needed, so starting up never loads the GL driver.
bool windowSystemDraws();

// Runs `job` once, at the turn after `widget` is first painted, so that the painted
// window reaches the screen first.
void afterFirstPaint(QWidget* widget, std::function<void()> job);

// Fills `holder` with a surface showing the core's picture; nullptr (and `holder` left
// empty) when there is no usable GL.
MpvSurface* bringUpPicture(mpv_handle* mpv, QWidget* holder, std::function<bool()> showsItem);

} // namespace kes
