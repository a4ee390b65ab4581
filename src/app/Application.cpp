#include "app/Application.h"

#include "shared/CommonDialog.h"
#include "engine/MpvEngine.h"
#include "shared/MessageBox.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kes {

void describeApplication() {
    // The installed name: the user data folder and the window class follow it.
    QCoreApplication::setApplicationName(QStringLiteral("kestrunedirodeze"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KES_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrunedirodeze.Player"));
}

void installTranslations(QCoreApplication& app) {
    auto* qtbase = new QTranslator(&app);
    if (qtbase->load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qtbase);
}

void prepareApplication(QApplication& app) {
    describeApplication();
    installTranslations(app);
}

AppContext realContext() {
    AppContext ctx;
    ctx.makeEngine = [] { return std::make_unique<MpvEngine>(); };
    ctx.dialogs = std::make_shared<QtDialogBackend>();
    ctx.messages = std::make_shared<QtMessageBoxService>();
    ctx.programFolder = QApplication::applicationDirPath();
    // Without a session bus the player runs as it always has, quietly.
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected())
        ctx.sessionBus = bus;
    return ctx;
}

} // namespace kes
