#include "engine/SubtitleFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kes {

QStringList subtitleFilesBeside(const QString& clipPath) {
    static const QStringList kExtensions = {QStringLiteral("srt"), QStringLiteral("ass"),
                                            QStringLiteral("ssa"), QStringLiteral("vtt")};
    const QFileInfo clip(clipPath);
    const QString base = clip.completeBaseName();
    if (base.isEmpty() || !clip.isAbsolute()) return {};
    const QString prefix = base + QLatin1Char('.');
    QStringList found;
    const QFileInfoList entries = clip.dir().entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& f : entries) {
        const QString name = f.fileName();
        // Case matters for the base name as it does for the clip's own name on Linux.
        if (!name.startsWith(prefix) || !kExtensions.contains(f.suffix().toLower())) continue;
        if (!f.isFile() || f.absoluteFilePath() == clip.absoluteFilePath()) continue;
        found << f.absoluteFilePath();
    }
    // The plain name first: it is the one a user who renamed one file meant.
    std::stable_sort(found.begin(), found.end(), [&](const QString& a, const QString& b) {
        const bool plainA = QFileInfo(a).completeBaseName() == base;
        const bool plainB = QFileInfo(b).completeBaseName() == base;
        if (plainA != plainB) return plainA;
        return a < b;
    });
    return found;
}

} // namespace kes
