#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Platform.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "player/Form1.h"
#include "shared/FileNames.h"

#include <QApplication>
#include <QDir>
#include <climits>
#include <cstdio>
#include <optional>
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
    kes::tuneHeap();
    using Outcome = kes::CommandLine::Outcome;
    kes::describeApplication();

    // Installed first: until this start turns out to be the player, a signal ends it at
    // once, and nothing of its request counts (the player acts only on a confirmed one).
    // The player's own signals are acted on once the event loop runs, as the quit
    // command: the socket goes with the player.
    kes::Flow* running = nullptr;
    kes::QuitSignals onSignals([&running] {
        if (running) running->forms().endProgram();
    });
    kes::QuitSignals::setEndAtOnce(true);

    // Read before any application object: a later start hands over without a display.
    // Qt's own options (-platform, -style...) are not ours: such a command line is read
    // again once Qt has taken them out.
    std::optional<kes::CommandLine> cl =
        kes::parseCommandLine(kes::argumentTexts(argc, argv), workingFolder());
    if (cl->outcome == Outcome::Help || cl->outcome == Outcome::Version) {
        QCoreApplication core(argc, argv);
        kes::installTranslations(core);
        print(stdout, kes::parseCommandLine(core.arguments(), {}).text);
        return 0;
    }
    if (cl->outcome == Outcome::Error) cl.reset();

    using Role = kes::SingleInstance::Role;
    kes::SingleInstance instance(kes::userRuntimeFolder());
    const auto startInstance = [&]() -> std::optional<int> {
        for (const QString& line : cl->refused)
            print(stderr, line + QLatin1Char('\n'));
        switch (instance.start(cl->request, 1000, onSignals.pending())) {
        case Role::HandedOver:
            return 0;
        case Role::Queued:
            print(stderr, QStringLiteral("kestrunedirodeze: 正在运行的播放器正忙，"
                                         "空闲下来后会接收这些文件。\n"));
            return 0;
        case Role::Interrupted:
            return 128 + kes::QuitSignals::first();
        case Role::Unreachable:
            print(stderr, QStringLiteral("kestrunedirodeze: 正在运行的播放器没有接收这些文件"
                                         "（它的套接字连不上），请稍后再试。\n"));
            return 1;
        case Role::NoFolder:
            kes::QuitSignals::setEndAtOnce(false);
            print(stderr,
                  QStringLiteral("kestrunedirodeze: 没有只属于本用户（权限 0700）的文件夹"
                                 "可放套接字：本播放器单独运行，以后的启动不会把文件交给它。\n"));
            break;
        case Role::Primary:
            kes::QuitSignals::setEndAtOnce(false);
            break;
        }
        return std::nullopt;
    };
    if (cl)
        if (const std::optional<int> ended = startInstance()) return *ended;

    kes::choosePlatform();
    QApplication app(argc, argv);
    kes::prepareApplication(app);
    onSignals.watch();
    if (!cl) {
        cl = kes::parseCommandLine(kes::argumentTexts(argc, argv), workingFolder());
        if (cl->outcome != Outcome::Run) {
            print(stderr, QStringLiteral("kestrunedirodeze: ") + cl->text + QLatin1Char('\n'));
            return 2;
        }
        if (const std::optional<int> ended = startInstance()) return *ended;
    }
    instance.watch();

    kes::Flow flow(kes::realContext());
    running = &flow;
    flow.forms().form1().show();
    flow.serve(instance);
    flow.launch(cl->request);
    const int code = app.exec();
    // Windows closed just before the end are still waiting for their deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
