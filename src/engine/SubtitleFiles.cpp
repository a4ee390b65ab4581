#include "engine/SubtitleFiles.h"

#include "shared/FileNames.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kes {

namespace {

// What a name is called without its last extension, as QFileInfo::completeBaseName.
QString withoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

QStringList subtitleFilesBeside(const QString& clipPath) {
    static const QStringList kExtensions = {QStringLiteral("srt"), QStringLiteral("ass"),
                                            QStringLiteral("ssa"), QStringLiteral("vtt")};
    const qsizetype slash = clipPath.lastIndexOf(QLatin1Char('/'));
    if (!clipPath.startsWith(QLatin1Char('/')) || slash < 0) return {};
    const QString base = withoutExtension(clipPath.mid(slash + 1));
    if (base.isEmpty()) return {};
    const QString folder = clipPath.left(slash);
    const QString prefix = base + QLatin1Char('.');
    // The folder is read as bytes: a clip copied from Windows often sits beside
    // subtitles named in GBK, which Qt's own listing leaves out.
    const QByteArray folderBytes = localPath(folder.isEmpty() ? QStringLiteral("/") : folder);
    const QByteArray clipBytes = localPath(clipPath);
    QStringList found;
    DIR* dir = ::opendir(folderBytes.constData());
    if (!dir) return {};
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue; // hidden, as the platform's listings do
        const QString name = nameText(e->d_name);
        const QString suffix = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
        // Case matters for the base name as it does for the clip's own name on Linux.
        if (!name.startsWith(prefix) || !kExtensions.contains(suffix)) continue;
        const QByteArray bytes = folderBytes + '/' + e->d_name;
        struct stat st {};
        if (bytes == clipBytes || ::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::access(bytes.constData(), R_OK) != 0)
            continue;
        found << folder + QLatin1Char('/') + name;
    }
    ::closedir(dir);
    // The plain name first: it is the one a user who renamed one file meant.
    std::sort(found.begin(), found.end(), [&](const QString& a, const QString& b) {
        const bool plainA = withoutExtension(a.mid(slash + 1)) == base;
        const bool plainB = withoutExtension(b.mid(slash + 1)) == base;
        if (plainA != plainB) return plainA;
        return a < b;
    });
    return found;
}

} // namespace kes
