#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Platform.h"
#include "app/SingleInstance.h"
#include "player/Form1.h"
#include "shared/FileNames.h"

#include <QApplication>
#include <QDir>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

QString workingFolder() {
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? kes::nameText(here) : QDir::currentPath();
}

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

int main(int argc, char** argv) {
    using Outcome = kes::CommandLine::Outcome;
    kes::describeApplication();
    // Help and version need no display: answer them before a window system is asked for.
    const Outcome early = kes::parseCommandLine(kes::argumentTexts(argc, argv), {}).outcome;
    if (early == Outcome::Help || early == Outcome::Version) {
        QCoreApplication core(argc, argv);
        kes::installTranslations(core);
        print(stdout, kes::parseCommandLine(core.arguments(), {}).text);
        return 0;
    }

    kes::choosePlatform();
    QApplication app(argc, argv);
    kes::prepareApplication(app);
    // Qt's own options (-platform, -style...) are gone from argv by now.
    const kes::CommandLine cl =
        kes::parseCommandLine(kes::argumentTexts(argc, argv), workingFolder());
    if (cl.outcome == Outcome::Error) {
        print(stderr, QStringLiteral("kestrunedirodeze: ") + cl.text + QLatin1Char('\n'));
        return 2;
    }
    for (const QString& line : cl.refused)
        print(stderr, line + QLatin1Char('\n'));

    kes::SingleInstance instance(kes::userRuntimeFolder());
    if (instance.start(cl.request) == kes::SingleInstance::Role::HandedOver) return 0;

    kes::Flow flow(kes::realContext());
    flow.forms().form1().show();
    flow.serve(instance);
    flow.launch(cl.request);
    const int code = app.exec();
    // Windows closed just before the end are still waiting for their deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
