/*
 * Works out, from the program's folder, where the library, the installed data and the help file
 * are. libraryFileFor probes the disk and hands its finding to libraryLocation, which only joins
 * text; helpFileFor builds on installedDataFolder and tests for the files themselves.
 */
#include "shared/Locations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#ifndef KES_DATA_FROM_BIN
#error "KES_DATA_FROM_BIN: the installed data folder relative to the program's folder"
#endif

namespace kes {

namespace {
const QString kLibraryName = QStringLiteral("playlist.mvk");
const QString kHelpName = QStringLiteral("help.chm");

// access() asks for this user, with ACLs and read-only mounts counted.
bool writableByUser(const QString& folder) {
    // W_OK on a folder asks whether entries can be made in it; a plain file of that name already
    // fails isDir.
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
           ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}
} // namespace

QString libraryLocation(const QString& programFolder, bool programFolderWritable,
                        const QString& userDataFolder) {
    return (programFolderWritable ? programFolder : userDataFolder) + QLatin1Char('/') +
           kLibraryName;
}

QString libraryFileFor(const QString& programFolder) {
    // The empty third argument goes unused here, and no data folder is created.
    if (writableByUser(programFolder)) return libraryLocation(programFolder, true, {});
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The search window writes the library here; reading an absent one fails either way.
    QDir().mkpath(data);
    return libraryLocation(programFolder, false, data);
}

QString installedDataFolder(const QString& programFolder) {
    // With ../share/x as the relative part, /opt/bin gives /opt/share/x; the .. is folded in the
    // text, without following links.
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QStringLiteral(KES_DATA_FROM_BIN));
}

QString helpFileFor(const QString& programFolder) {
    const QString beside = programFolder + QLatin1Char('/') + kHelpName;
    const QString installed = installedDataFolder(programFolder) + QLatin1Char('/') + kHelpName;
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) return installed;
    return beside;
}

} // namespace kes
