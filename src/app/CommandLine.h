#pragma once
// What a start of the program was asked to do, read from its arguments alone, so a
// second start can hand the same request to the player already running.

#include "playlist/OpenRequest.h"

#include <QString>
#include <QStringList>

namespace kes {

using LaunchRequest = OpenRequest;

struct CommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    QString text; // help, version or error text to print for the other outcomes
    LaunchRequest request;
    QStringList refused; // one line each for standard error: arguments that are no local file
};

// main()'s arguments read from their bytes: Qt's own reading turns a GBK file name
// into U+FFFD.
QStringList argumentTexts(int argc, const char* const* argv);

// `arguments` as main() got them (the program's name first); relative names are taken
// against `workingFolder`, and folders and lists are read for what they hold. Touches no
// application object, so a later start hands over before any window system is asked for.
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder);

} // namespace kes
