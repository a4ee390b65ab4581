#pragma once
// The program's own pictures, drawn by the program: the logo bitmap (227 x 170,
// 24 bits) and the icon every window carries.

#include <QIcon>
#include <QImage>

namespace kes {

QImage logoImage();
QIcon programIcon();

} // namespace kes
