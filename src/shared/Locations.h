#pragma once
// Where the program's own files are, in a build tree, a portable copy or an installed
// system folder.

#include <QString>

namespace kes {

// The local media library: the program folder's playlist.mvk while the user can write
// that folder (a build tree or a portable copy); otherwise, as for a program installed
// in a system folder, playlist.mvk in the user's data folder.
QString libraryLocation(const QString& programFolder, bool programFolderWritable,
                        const QString& userDataFolder);
// The same for this user and this program (the data folder is created when chosen).
QString libraryFileFor(const QString& programFolder);

// The folder an installed program keeps its data in, found from the program's folder
// so that an installed tree can be moved as a whole.
QString installedDataFolder(const QString& programFolder);
// help.chm beside the program, else in the installed data folder; when neither holds
// it, the name beside the program (the one the help command's message names).
QString helpFileFor(const QString& programFolder);

} // namespace kes
