#include "player/Screenshots.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace kes {

QString screenshotFolder() {
    QString pictures = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (!QDir::isAbsolutePath(pictures))
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without a Pictures folder of its own the desktop answers the home folder itself.
    if (pictures.isEmpty() || QDir(pictures) == QDir::home())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return QDir(pictures).filePath(QStringLiteral("Kestrunedirodeze"));
}

QString screenshotPath(const QString& folder, const QString& clipPath, double seconds,
                       const std::function<bool(const QString&)>& taken) {
    const qint64 ms = std::isfinite(seconds) ? std::llround(std::max(0.0, seconds) * 1000) : 0;
    QString stem = QFileInfo(clipPath).completeBaseName();
    if (stem.isEmpty()) stem = QStringLiteral("截图");
    stem += QStringLiteral(" %1-%2-%3.%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".png"));
    const auto used = [&](const QString& p) { return QFileInfo::exists(p) || (taken && taken(p)); };
    for (int n = 2; used(path); ++n)
        path = dir.filePath(stem + QStringLiteral(" (%1).png").arg(n));
    return path;
}

QString clockText(double seconds) {
    const qint64 s = std::isfinite(seconds) ? qint64(std::max(0.0, seconds)) : 0;
    if (s < 3600) return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kes
