#pragma once
// Clips whose every frame carries its own number, written as a row of black and white
// cells (bit i of the number in cell i, from the left), with key frames 10 s apart as
// x264 makes them by default at 25 frames a second. A picture of any size, the film's
// or a preview's, tells which frame it shows.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kes::test {

inline constexpr int kNumberCells = 12; // frames up to 4095: 163 s at 25 a second
inline constexpr double kFramesPerSecond = 25;
inline constexpr double kKeyFrameSeconds = 10;

// codec: "h264" (.mp4, with B-frames) or "rv20" (.rm). Returns the clip's absolute path,
// or "" when ffmpeg failed.
inline QString makeNumberedClip(const QString& folder, const QString& codec, int seconds = 75,
                                const QString& stem = QStringLiteral("numbered")) {
    // Drawn one pixel per cell and scaled up: the drawing costs next to nothing.
    const QString cells =
        QStringLiteral("255*mod(floor(N/pow(2,floor(X*%1/W))),2)").arg(kNumberCells);
    const QString source = QStringLiteral("nullsrc=s=%1x2:r=25:d=%2,format=yuv420p,"
                                          "geq=lum='%3':cb=128:cr=128,"
                                          "scale=320x240:flags=neighbor")
                               .arg(kNumberCells)
                               .arg(seconds)
                               .arg(cells);
    QStringList codecArgs = {"-g", "250", "-keyint_min", "250", "-pix_fmt", "yuv420p"};
    QString ext;
    if (codec == QLatin1String("rv20")) {
        codecArgs << QStringList{"-c:v", "rv20", "-q:v", "4"};
        ext = "rm";
    } else {
        codecArgs << QStringList{"-c:v", "libx264", "-preset", "veryfast", "-sc_threshold", "0"};
        ext = "mp4";
    }
    const QString path = QDir(folder).absoluteFilePath(stem + QLatin1Char('.') + ext);
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} + codecArgs +
                          QStringList{path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
    return path;
}

// The frame number a picture shows; -1 when a cell is neither black nor white.
inline int frameNumberOf(const QImage& picture) {
    if (picture.isNull()) return -1;
    int n = 0;
    for (int i = 0; i < kNumberCells; ++i) {
        const int x = int((i + 0.5) * picture.width() / kNumberCells);
        const int grey = qGray(picture.pixel(x, picture.height() / 2));
        if (grey > 80 && grey < 175) return -1;
        if (grey >= 175) n |= 1 << i;
    }
    return n;
}

} // namespace kes::test
