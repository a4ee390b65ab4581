#pragma once
// Where the program's own files are, in a build tree, a portable copy or an installed
// system folder. The wiring root hands what it finds to the windows.

#include <QString>

namespace kes {

// The local media library's folder: the program's folder while the user can write it
// (a build tree or a portable copy); otherwise, as for a program installed in a system
// folder, the user's data folder.
QString libraryFolder(const QString& programFolder, bool programFolderWritable,
                      const QString& userDataFolder);
// The same for this user and this program (the data folder is created when chosen).
QString libraryFolderFor(const QString& programFolder);

// The folder an installed program keeps its data in, found from the program's folder
// so that an installed tree can be moved as a whole.
QString installedDataFolder(const QString& programFolder);
// help.chm beside the program, else in the installed data folder; when neither holds
// it, the name beside the program (the one the help command's message names).
QString helpFileFor(const QString& programFolder);

} // namespace kes
