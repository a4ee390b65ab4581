/*
 * Turns what a start was given into one flat list of files to open. expandListArguments takes the
 * paths in order and sends folders to folderVideos, which sorts by naturalLess, and list files to
 * readListFile, which decodes the text, picks out the entries and makes them absolute. URLs that
 * name no local file end up as messages in the refused list. Expansion goes one level deep: a
 * folder or list named inside a list stays a plain path.
 */
#include "app/ListArguments.h"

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

// Control characters, such as a terminal's escape, would act on the terminal that shows the
// message.
QString printable(QString s) {
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return s;
}

// One entry of a list file as an absolute path; "" for a URL that names no local file.
QString entryPath(const QDir& base, QString entry) {
    if (looksLikeUrl(entry)) return localPathOfUrl(entry);
    // An absolute entry ignores the base; from /v/lists, "../a.mkv" becomes /v/a.mkv.
    QString path = QDir::cleanPath(base.absoluteFilePath(entry));
    // Lists written on Windows separate folders with "\".
    if (!isLocalFile(path) && !isLocalFolder(path) && entry.contains(QLatin1Char('\\'))) {
        // Tried only after the name as written, since "\" is an ordinary character in a Linux file
        // name.
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = QDir::cleanPath(base.absoluteFilePath(entry));
    }
    return path;
}

} // namespace

bool naturalLess(const QString& a, const QString& b) {
    // Runs of digits compare by their value, everything else by character, case aside.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QStringView x = QStringView(a).mid(si, i - si), y = QStringView(b).mid(sj, j - sj);
            // Leading zeros do not count towards the value; one digit is kept, so "000" becomes
            // "0".
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            // Without leading zeros the longer run is the larger number, so "2" sorts before "10"
            // and no run is too long to compare.
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int c = x.compare(y); c != 0) return c < 0;
            // Equal numbers: both positions already stand past their runs, which may differ in
            // length ("01" and "1").
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with nothing left sorts first: "ep1" before
    // "ep1a". "ep01" and "ep1" both end together and fall through to the plain comparison, which
    // puts "ep01" first.
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b; // names alike but for case or zeros still keep one order
}

QStringList folderVideos(const QString& folder) {
    const QMimeDatabase db;
    const QStringList videoTypes = videoMimeTypes();
    QStringList out;
    for (const QString& file : filesIn(QDir::cleanPath(folder))) {
        // Judged by the name alone, so no file is opened to look at its content.
        const QMimeType type = db.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        if (std::any_of(videoTypes.begin(), videoTypes.end(),
                        [&](const QString& t) { return type.inherits(t); }))
            out << file;
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        // Compares only what follows the last "/"; without one, lastIndexOf gives -1 and the whole
        // string is used.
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
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoding runs while this string is made, so hasError() means something only afterwards.
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    // The playlist codec reads GB18030 line by line; joined again, its lines are the text.
    return decodePlaylist(bytes).join(QStringLiteral("\r\n"));
}

QStringList readListFile(const QString& path, QStringList& refused) {
    // A list copied from Windows may itself have a GBK name.
    const int fd = openLocal(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QFile f;
    // Once opened, the QFile owns the descriptor and closes it on every return below; until then
    // it has to be closed by hand.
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
    std::map<long long, QString> numbered; // .pls entries by their number
    QStringList entries;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (pls) {
            const QRegularExpressionMatch m = plsFile.match(line);
            // The map sorts by number, so File2 comes before File10 wherever they stand in the
            // file; of two entries with the same number the first is kept.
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
            refused << QStringLiteral("kestrunedirodeze: 只能打开本机文件，已略过：") +
                           printable(entry);
        else
            out << p;
    }
    return out;
}

ExpandedArguments expandListArguments(const QStringList& paths) {
    ExpandedArguments e;
    for (const QString& path : paths) {
        // Folders are tested first, so a folder named "x.m3u" is still read as a folder. A list
        // name with no file behind it stays in the result as it is.
        if (isLocalFolder(path))
            e.files << folderVideos(path);
        else if (isListFile(path) && isLocalFile(path))
            e.files << readListFile(path, e.refused);
        else
            e.files << path;
    }
    return e;
}

} // namespace kes

namespace kes {

void expandListArguments(CommandLine& commandLine) {
    ExpandedArguments e = expandListArguments(commandLine.request.files);
    commandLine.request.files = std::move(e.files);
    commandLine.refused << e.refused;
}

} // namespace kes
