#include "app/CommandLine.h"

#include "shared/FileUrl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

namespace kes {

namespace {

// Control characters would break the one-line message apart.
QString printable(QString s) {
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return s;
}

QString refusal(const QString& arg) {
    return QStringLiteral("kestrunedirodeze: 只能打开本机文件，已略过：") + printable(arg);
}

} // namespace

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

    cl.request.enqueue = parser.isSet(enqueue);
    const QDir here(workingFolder);
    for (const QString& arg : parser.positionalArguments()) {
        QString path = arg;
        if (looksLikeUrl(arg)) path = localPathOfUrl(arg);
        if (path.isEmpty()) {
            cl.refused << refusal(arg);
            continue;
        }
        cl.request.files << QDir::cleanPath(here.absoluteFilePath(path));
    }
    // Only a lone playlist is loaded as one; among other files it is an entry like them.
    if (cl.request.files.size() == 1 &&
        cl.request.files.front().endsWith(QLatin1String(".mvk"), Qt::CaseInsensitive)) {
        cl.request.playlistFile = cl.request.files.takeFirst();
    }
    return cl;
}

} // namespace kes
