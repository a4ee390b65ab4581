#pragma once
// What every start of the program sets up: the Chinese translations of Qt's own
// texts, the C numeric locale libmpv needs, and the real engine, dialogs and boxes.

#include "app/Flow.h"

class QApplication;
class QCoreApplication;

namespace kes {

// Names, version and desktop entry; may run before the application object exists.
void describeApplication();
void installTranslations(QCoreApplication& app);
void prepareApplication(QApplication& app);
AppContext realContext();

} // namespace kes
