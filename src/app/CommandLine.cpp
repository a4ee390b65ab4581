/*
 * Turns the program's raw arguments into text and then into one CommandLine value, which carries
 * either text to print or a request to open files. parseCommandLine() expects the list
 * argumentTexts() makes, program name included, and checks in a fixed order: a parse error first,
 * then help, then version, and the files last.
 */
#include "app/CommandLine.h"

#include "shared/FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace kes {

QStringList argumentTexts(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << nameText(argv[i]);
    return args;
}

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrunedirodeze 视频播放器"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption enqueue(
        QStringLiteral("enqueue"), QStringLiteral("把文件加入播放列表末尾，而不是替换播放列表。"));
    parser.addOption(enqueue);
    parser.addPositionalArgument(QStringLiteral("文件"),
                                 QStringLiteral("要播放的视频文件，或一个播放列表（.mvk）。"),
                                 QStringLiteral("[文件...]"));

    CommandLine cl;
    if (!parser.parse(arguments)) {
        cl.outcome = CommandLine::Outcome::Error;
        cl.text = parser.errorText();
        return cl;
    }
    // Help wins over version and over files: with `--help --version a.mkv` the outcome is Help and
    // a.mkv is never looked up.
    if (parser.isSet(help)) {
        cl.outcome = CommandLine::Outcome::Help;
        cl.text = parser.helpText();
        return cl;
    }
    if (parser.isSet(version)) {
        cl.outcome = CommandLine::Outcome::Version;
        cl.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                  QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return cl;
    }

    // The outcome stays at its default, Run, even when some arguments are refused.
    ResolvedRequest resolved =
        resolveOpenRequest(parser.positionalArguments(), workingFolder, parser.isSet(enqueue));
    cl.request = std::move(resolved.request);
    cl.refused = std::move(resolved.refused);
    return cl;
}

} // namespace kes
