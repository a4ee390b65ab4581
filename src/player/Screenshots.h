#pragma once
// Where a screenshot goes and what it is called, and the clock text the picture shows.

#include <QString>
#include <functional>

namespace kes {

// Kestrunedirodeze in the desktop's Pictures folder (XDG_PICTURES_DIR of user-dirs.dirs in
// the configuration folder), else in ~/Pictures.
QString screenshotFolder();

// "<clip's name> 00-12-34.567.png" in `folder`; " (2)", " (3)"... before the extension when
// a file of that name is there already or `taken` says the name is spoken for. The clip's
// name is shortened (whole characters) so the file's name fits the folder's file system.
QString screenshotPath(const QString& folder, const QString& clipPath, double seconds,
                       const std::function<bool(const QString&)>& taken = {});

// Why a screenshot the engine was asked for is not at `path`: "" when it is there and not
// empty. A file left short is removed.
QString screenshotFailure(const QString& path, bool engineWrote);

// "1:05" below an hour, "1:02:03" from an hour on; fractions are dropped.
QString clockText(double seconds);

} // namespace kes
