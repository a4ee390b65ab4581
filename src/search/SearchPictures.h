#pragma once

#include <QPixmap>

namespace kes {

// The search window's pictures, drawn by the program.
QPixmap searchPicture(int kind); // 0 search, 1 save as playlist, 2 media library, 3 film

} // namespace kes
