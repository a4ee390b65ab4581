// One start of the single-instance protocol as a process of its own, for tests that
// start several at the same moment:  instance_probe FOLDER FILE LISTEN_MS
// Prints its role, and as the player each file it is handed.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    kes::SingleInstance instance(args[1]);
    kes::LaunchRequest request;
    request.files << args[2];
    switch (instance.start(request)) {
    case kes::SingleInstance::Role::HandedOver:
        std::puts("handed-over");
        return 0;
    case kes::SingleInstance::Role::Alone:
        std::puts("alone");
        return 0;
    case kes::SingleInstance::Role::Primary:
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
