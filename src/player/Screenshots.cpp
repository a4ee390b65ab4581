/*
 * Works out where a screenshot is written and checks afterwards whether a picture arrived.
 * screenshotFolder gives the folder, screenshotPath a free name in it, and screenshotFailure, for
 * use once the engine is done, turns a missing or empty file into a message for the user. Nothing
 * here keeps state or creates the folder, so a name is known to be free only at the moment of the
 * check.
 */
#include "player/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kes {

namespace {

// The longest name the folder's file system takes, in bytes.
qsizetype nameLimit(const QString& folder) {
    // The folder may not be there yet: its nearest existing parent is on the same disk.
    QString at = folder;
    long limit = -1;
    // pathconf gives -1 for a path that does not exist, so the loop climbs one parent at a time
    // until one answers. The count ends it at a root, which is its own parent.
    for (int i = 0; i < 64 && limit < 0 && !at.isEmpty(); ++i) {
        limit = ::pathconf(QFile::encodeName(at).constData(), _PC_NAME_MAX);
        at = QFileInfo(at).path();
    }
    return limit > 0 ? qsizetype(limit) : 255;
}

// `stem` shortened by whole characters until stem + tail fits in `limit` bytes.
QString fitted(QString stem, const QString& tail, qsizetype limit) {
    while (!stem.isEmpty() && QFile::encodeName(stem + tail).size() > limit) {
        // The limit is in bytes but chop counts UTF-16 units. When the low half of a surrogate
        // pair goes, its high half must go too, or the name would end in half a character.
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    return stem + tail;
}

} // namespace

QString screenshotFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without a Pictures folder of its own the desktop answers the home folder itself.
    if (pictures.isEmpty() || QDir(pictures) == QDir::home())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return QDir(pictures).filePath(QStringLiteral("Kestrunedirodeze"));
}

QString screenshotPath(const QString& folder, const QString& clipPath, double seconds,
                       const std::function<bool(const QString&)>& taken) {
    // 754.567 seconds become 754567 ms, which gives " 00-12-34.567" below. NaN and infinity count
    // as 0, since llround has no defined result for them.
    const qint64 ms = std::isfinite(seconds) ? std::llround(std::max(0.0, seconds) * 1000) : 0;
    QString stem = QFileInfo(clipPath).completeBaseName();
    if (stem.isEmpty()) stem = QStringLiteral("截图");
    const QString at = QStringLiteral(" %1-%2-%3.%4")
                           .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                           .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                           .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                           .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    const qsizetype limit = nameLimit(folder);
    const QDir dir(folder);
    QString path = dir.filePath(fitted(stem, at + QStringLiteral(".png"), limit));
    const auto used = [&](const QString& p) { return QFileInfo::exists(p) || (taken && taken(p)); };
    // The stem is fitted anew for each number, because " (2)" lengthens the tail and may cost the
    // stem more characters.
    for (int n = 2; used(path); ++n)
        path = dir.filePath(fitted(stem, at + QStringLiteral(" (%1).png").arg(n), limit));
    return path;
}

QString screenshotFailure(const QString& path, bool engineWrote) {
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    const bool there = ::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode);
    // An empty result means success, so callers test for emptiness. With engineWrote false even a
    // file with content counts as failed and is removed.
    if (engineWrote && there && st.st_size > 0) return {};
    // What a full disk or a failed write left is no picture.
    if (there) ::unlink(file.constData());
    const QString folder = QFileInfo(path).path();
    const QByteArray folderBytes = QFile::encodeName(folder);
    if (::access(folderBytes.constData(), W_OK) != 0)
        return QStringLiteral("文件夹不可写入（%1）").arg(QDir::toNativeSeparators(folder));
    struct statvfs fs {};
    // f_bavail counts blocks of f_frsize bytes open to ordinary users; less than 1 MiB of them is
    // reported as a full disk.
    if (::statvfs(folderBytes.constData(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 1024 * 1024)
        return QStringLiteral("磁盘已满（%1）").arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("播放引擎未能写出 %1").arg(QFileInfo(path).fileName());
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
