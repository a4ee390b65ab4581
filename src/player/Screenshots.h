#pragma once
// Where a screenshot goes and what it is called, and the clock text the picture shows.

#include <QString>
#include <functional>

namespace kes {

// $XDG_PICTURES_DIR/Kestrunedirodeze, else the desktop's Pictures folder, else ~/Pictures.
QString screenshotFolder();

// "<clip's name> 00-12-34.567.png" in `folder`; " (2)", " (3)"... before the extension when
// a file of that name is there already or `taken` says the name is spoken for.
QString screenshotPath(const QString& folder, const QString& clipPath, double seconds,
                       const std::function<bool(const QString&)>& taken = {});

// "1:05" below an hour, "1:02:03" from an hour on; fractions are dropped.
QString clockText(double seconds);

} // namespace kes
