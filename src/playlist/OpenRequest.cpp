/*
 * Names are resolved in two steps: each one becomes a clean absolute path or a refusal line, then
 * folders and list files among the paths are replaced by what they hold. A lone .mvk leaves
 * between the two steps, so its contents are not looked at here. Expansion goes one level deep: a
 * folder or list named inside a list stays a plain path. Refusals are gathered as text beside the
 * result and never stop the remaining names.
 */
#include "playlist/OpenRequest.h"

#include "playlist/PlaylistCodec.h"
#include "shared/FileNames.h"
#include "shared/FileUrl.h"
#include "shared/MediaTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace kes {

namespace {

// Longer lists are not what a start names; reading one whole would only stall it.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;

// Control characters would break the one-line message apart.
QString printable(QString s) {
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return s;
}

QString refusal(const QString& name) {
    return QStringLiteral("kestrunedirodeze: 只能打开本机文件，已略过：") + printable(name);
}

// One entry of a list file as an absolute path; "" for a URL that names no local file.
QString entryPath(const QDir& base, QString entry) {
    if (looksLikeUrl(entry)) return localPathOfUrl(entry);
    // absoluteFilePath leaves an absolute entry as it is, so `base` counts only for relative ones.
    QString path = QDir::cleanPath(base.absoluteFilePath(entry));
    // Lists written on Windows separate folders with "\".
    if (entry.contains(QLatin1Char('\\')) && !isLocalFile(path) && !isLocalFolder(path)) {
        // Tried only after the literal name was not found, since "\" is a legal character in a
        // Linux file name. With base /home/u, "clips\a.mp4" becomes /home/u/clips/a.mp4; that path
        // is returned even if nothing exists there.
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = QDir::cleanPath(base.absoluteFilePath(entry));
    }
    return path;
}

} // namespace

QStringList folderVideos(const QString& folder) {
    const QMimeDatabase db;
    const QStringList videoTypes = videoMimeTypes();
    QStringList out;
    for (const QString& file : filesIn(QDir::cleanPath(folder))) {
        // MatchExtension goes by the name alone, so no file is opened however large the folder is.
        const QMimeType type = db.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        if (std::any_of(videoTypes.begin(), videoTypes.end(),
                        [&](const QString& t) { return type.inherits(t); }))
            out << file;
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        // Without a "/" lastIndexOf gives -1, and -1 + 1 = 0 compares the whole string.
        return naturalLess(a.mid(a.lastIndexOf(QLatin1Char('/')) + 1),
                           b.mid(b.lastIndexOf(QLatin1Char('/')) + 1));
    });
    return out;
}

bool isListFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8") ||
           suffix == QLatin1String("pls");
}

QString decodeListText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // another call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Conversion happens when the QString is built, so hasError() has to be asked after this line.
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    // The playlist codec reads GB18030 line by line; joined again, its lines are the text.
    return decodePlaylist(bytes).join(QStringLiteral("\r\n"));
}

QStringList readListFile(const QString& path, QStringList& refused) {
    // A list copied from Windows may itself have a GBK name.
    const int fd = openLocal(path, O_RDONLY | O_CLOEXEC);
    // A list that cannot be opened gives no entries and adds nothing to `refused`; the two returns
    // below do the same.
    if (fd < 0) return {};
    QFile f;
    // On success `f` owns the descriptor and closes it; on failure it is still ours to close.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    if (f.size() > kMaxListBytes) return {};
    const QString text = decodeListText(f.readAll());
    const QDir base = QFileInfo(path).absoluteDir();
    const bool pls =
        QFileInfo(path).suffix().compare(QLatin1String("pls"), Qt::CaseInsensitive) == 0;
    static const QRegularExpression plsFile(QStringLiteral("^File(\\d+)=(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The map puts File2 before File10 wherever they stand in the file, and emplace keeps the
    // first of two entries with the same number.
    std::map<long long, QString> numbered; // .pls entries by their number
    QStringList entries;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (pls) {
            const QRegularExpressionMatch m = plsFile.match(line);
            // Other lines of a .pls, such as section headers and titles, match nothing and are
            // dropped.
            if (m.hasMatch()) numbered.emplace(m.captured(1).toLongLong(), m.captured(2).trimmed());
        } else if (!line.startsWith(QLatin1Char('#'))) { // #EXTM3U, #EXTINF titles...
            entries << line;
        }
    }
    for (const auto& [n, entry] : numbered)
        entries << entry;

    QStringList out;
    for (const QString& entry : entries) {
        const QString p = entryPath(base, entry);
        if (p.isEmpty())
            refused << refusal(entry);
        else
            out << p;
    }
    return out;
}

ExpandedArguments expandListArguments(const QStringList& paths) {
    ExpandedArguments e;
    for (const QString& path : paths) {
        // Folders are tested first, so a folder called "x.m3u" is listed as a folder. A list file
        // that does not exist falls through to the last branch and stays in the result as a plain
        // path.
        if (isLocalFolder(path))
            e.files << folderVideos(path);
        else if (isListFile(path) && isLocalFile(path))
            e.files << readListFile(path, e.refused);
        else
            e.files << path;
    }
    return e;
}

ResolvedRequest resolveOpenRequest(const QStringList& names, const QString& workingFolder,
                                   bool enqueue) {
    ResolvedRequest r;
    r.request.enqueue = enqueue;
    const QDir here(workingFolder);
    QStringList paths;
    for (const QString& name : names) {
        const QString path = looksLikeUrl(name) ? localPathOfUrl(name) : name;
        if (path.isEmpty())
            r.refused << refusal(name);
        else
            paths << QDir::cleanPath(here.absoluteFilePath(path));
    }
    // Only a lone playlist is loaded as one; among other files it is an entry like them.
    if (paths.size() == 1 && paths.front().endsWith(QLatin1String(".mvk"), Qt::CaseInsensitive)) {
        // `paths` holds only what was not refused, so one .mvk beside a refused URL still counts
        // as alone; `files` stays empty.
        r.request.playlistFile = paths.front();
        return r;
    }
    ExpandedArguments e = expandListArguments(paths);
    r.request.files = std::move(e.files);
    r.refused << e.refused;
    return r;
}

} // namespace kes
