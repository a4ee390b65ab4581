#pragma once
// Clips whose picture is one solid colour for each whole second, so a picture taken at a
// time tells which second it came from. Key frames fall on every second.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kes::test {

// Second n shows red, green and blue from the bits of n (0 black, 7 white), or their
// opposites when `inverted`, so two clips can be told apart.
inline QColor secondColour(int n, bool inverted = false) {
    const int r = n & 1, g = (n >> 1) & 1, b = (n >> 2) & 1;
    return inverted ? QColor(255 * (1 - r), 255 * (1 - g), 255 * (1 - b))
                    : QColor(255 * r, 255 * g, 255 * b);
}

// codec: "mpeg4" (.avi), "h264" (.mp4) or "rv20" (.rm, the RealVideo of old .rmvb files).
// Returns the clip's absolute path, or "" when ffmpeg failed.
inline QString makeColourClip(const QString& folder, const QString& codec, int seconds = 8,
                              const QString& size = QStringLiteral("160x120"),
                              bool inverted = false,
                              const QString& stem = QStringLiteral("colours"),
                              const QString& sar = QStringLiteral("1")) {
    const QString bit = inverted ? QStringLiteral("255*(1-mod(floor(N/10/%1),2))")
                                 : QStringLiteral("255*mod(floor(N/10/%1),2)");
    const QString source =
        QStringLiteral("nullsrc=s=%1:r=10:d=%2,format=gbrp,geq=r='%3':g='%4':b='%5',setsar=%6")
            .arg(size)
            .arg(seconds)
            .arg(bit.arg(1), bit.arg(2), bit.arg(4), sar);
    QStringList codecArgs;
    QString ext;
    if (codec == QLatin1String("h264")) {
        codecArgs = {"-c:v",        "libx264", "-preset",       "ultrafast", "-g",       "10",
                     "-keyint_min", "10",      "-sc_threshold", "0",         "-pix_fmt", "yuv420p"};
        ext = "mp4";
    } else if (codec == QLatin1String("rv20")) {
        codecArgs = {"-c:v", "rv20", "-g", "10", "-pix_fmt", "yuv420p"};
        ext = "rm";
    } else {
        codecArgs = {"-c:v", "mpeg4", "-q:v", "2", "-g", "10", "-bf", "0", "-pix_fmt", "yuv420p"};
        ext = "avi";
    }
    const QString path = QDir(folder).absoluteFilePath(stem + QLatin1Char('.') + ext);
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} + codecArgs +
                          QStringList{path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
    return path;
}

// Whether the middle of a picture has the colour, give or take the codec's rounding.
inline bool middleIs(const QImage& picture, const QColor& colour) {
    if (picture.isNull()) return false;
    const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return qAbs(c.red() - colour.red()) < 48 && qAbs(c.green() - colour.green()) < 48 &&
           qAbs(c.blue() - colour.blue()) < 48;
}

} // namespace kes::test
