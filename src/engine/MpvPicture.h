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

// Fills `holder` with a surface for the picture and starts its GL context, while the core
// may still be starting.
MpvSurface* startPicture(QWidget* holder, std::function<bool()> showsItem);

// Gives the surface its core. False, and `holder` emptied again, when there is no usable
// GL: items then play without a picture.
bool attachPicture(MpvSurface* surface, QWidget* holder, mpv_handle* mpv);

// Empties `holder` again: the surface goes, and its render thread with it.
void takeDownPicture(QWidget* holder);

} // namespace kes
