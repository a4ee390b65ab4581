// One start of the single-instance protocol as a process of its own, for tests that
// start several at the same moment, stop one, or flood it:
//   instance_probe FOLDER FILE LISTEN_MS [MAX_OPEN_FILES]
// Prints its role, and as the player each file it is handed. SIGTERM and SIGINT end
// it as they end the player, and a later start as they end the program's.
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) return 2;
    if (args.size() == 5) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = args[4].toULong();
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    }
    // Before the socket is made: a signal from then on ends it properly.
    kes::QuitSignals quitSignals([] { QCoreApplication::quit(); });
    kes::SingleInstance instance(args[1]);
    kes::LaunchRequest request;
    request.files << args[2];
    using Role = kes::SingleInstance::Role;
    // A later start waits this long for the player's answer (KES_PROBE_ANSWER_MS).
    const int answerMs = qEnvironmentVariableIntValue("KES_PROBE_ANSWER_MS");
    switch (instance.start(request, answerMs > 0 ? answerMs : 1000, quitSignals.pending())) {
    case Role::HandedOver:
        std::puts("handed-over");
        return 0;
    case Role::Queued:
        std::puts("queued");
        return 0;
    case Role::Unreachable:
        std::puts("unreachable");
        return 0;
    case Role::NoFolder:
        std::puts("no-folder");
        return 0;
    case Role::Interrupted:
        std::puts("interrupted");
        return 128 + kes::QuitSignals::first();
    case Role::Primary:
        std::puts("primary");
        break;
    }
    std::fflush(stdout);
    QObject::connect(&instance, &kes::SingleInstance::requested, [](const kes::LaunchRequest& r) {
        for (const QString& f : r.files)
            std::printf("got %s\n", qPrintable(f));
        std::fflush(stdout);
    });
    QTimer::singleShot(args[3].toInt(), &app, &QCoreApplication::quit);
    return app.exec();
}
