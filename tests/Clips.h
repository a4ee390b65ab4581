#pragma once
// Short test clips made with ffmpeg: every container the player is expected to open.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kes::test {

// kind: "rm", "avi", "mpg", "wmv", "asf", "mkv", "audio" (an .mp3), "empty" (0 bytes),
// "text" (a text file renamed .avi). Without sound, a video clip has no audio track.
// Returns the clip's absolute path, or "" when ffmpeg failed.
inline QString makeClip(const QString& folder, const QString& kind, double seconds = 3,
                        const QString& stem = QStringLiteral("clip"), bool sound = true) {
    const QString d = QString::number(seconds);
    const QStringList video = {"-f", "lavfi", "-i",
                               "testsrc=duration=" + d + ":size=320x240:rate=25"};
    const QStringList audio = {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + d};
    QString ext = kind;
    QStringList codec;
    if (kind == "rm")
        codec = {"-c:v", "rv20", "-c:a", "ac3"};
    else if (kind == "avi")
        codec = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    else if (kind == "mpg")
        codec = {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"};
    else if (kind == "wmv" || kind == "asf")
        codec = {"-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"};
    else if (kind == "mkv")
        codec = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    else if (kind == "audio")
        ext = "mp3";
    if (!sound) codec = codec.mid(0, 2) + codec.mid(4); // the video codec and the format
    const QString path = QDir(folder).absoluteFilePath(stem + "." +
                                                       (kind == "text"    ? "avi"
                                                        : kind == "empty" ? "rm"
                                                                          : ext));
    if (kind == "empty" || kind == "text") {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        if (kind == "text") f.write("This is not a video.\r\nJust text.\r\n");
        return path;
    }
    QStringList args = {"-v", "error", "-y"};
    if (kind != "audio") args << video;
    if (sound || kind == "audio") args << audio;
    if (kind == "audio") args << QStringList{"-c:a", "libmp3lame"};
    args << codec << path;
    QProcess p;
    p.start("ffmpeg", args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return path;
}

} // namespace kes::test
