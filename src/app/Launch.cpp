/*
 * Restores the window if minimised, then shows, raises and activates it.
 */
#include "app/Launch.h"

#include "player/Form1.h"

namespace kes {

void raiseMainWindow(Form1& f1) {
    if (f1.isMinimized()) f1.showNormal();
    f1.show();
    f1.raise();
    f1.activateWindow();
}

} // namespace kes
