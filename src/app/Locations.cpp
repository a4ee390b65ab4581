/*
 * Chooses the folders and files the program works with, from its own folder and what the user may
 * write. libraryFolder holds the bare rule, and libraryFolderFor feeds it the real state of the
 * disk. helpFileFor looks beside the program first and then in the folder installedDataFolder
 * names.
 */
#include "app/Locations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#ifndef KES_DATA_FROM_BIN
#error "KES_DATA_FROM_BIN: the installed data folder relative to the program's folder"
#endif

namespace kes {

namespace {
const QString kHelpName = QStringLiteral("help.chm");

// access() asks for this user, with ACLs and read-only mounts counted.
bool writableByUser(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
           ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}
} // namespace

QString libraryFolder(const QString& programFolder, bool programFolderWritable,
                      const QString& userDataFolder) {
    return programFolderWritable ? programFolder : userDataFolder;
}

QString libraryFolderFor(const QString& programFolder) {
    // The data folder is neither looked up nor created in this case.
    if (writableByUser(programFolder)) return libraryFolder(programFolder, true, {});
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The search window writes the library here; reading an absent one fails either way.
    QDir().mkpath(data);
    return libraryFolder(programFolder, false, data);
}

QString installedDataFolder(const QString& programFolder) {
    // cleanPath resolves ".." in the text alone: a relative part of "../share/x" would turn
    // /opt/p/bin into /opt/p/share/x.
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QStringLiteral(KES_DATA_FROM_BIN));
}

QString helpFileFor(const QString& programFolder) {
    const QString beside = programFolder + QLatin1Char('/') + kHelpName;
    const QString installed = installedDataFolder(programFolder) + QLatin1Char('/') + kHelpName;
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) return installed;
    return beside;
}

} // namespace kes
