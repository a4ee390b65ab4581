#include "app/Application.h"
#include "player/Form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kes::prepareApplication(app);
    kes::Flow flow(kes::realContext());
    flow.forms().form1().show();
    const int code = app.exec();
    // Windows closed just before the end are still waiting for their deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
