#include "shared/FileNames.h"

#include "shared/Iconv.h"

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kes {

namespace {

constexpr char16_t Replacement = 0xFFFD;

bool isContinuation(uchar c) {
    return (c & 0xC0) == 0x80;
}

// Length of the strict UTF-8 sequence at `p` (no overlong forms, no surrogates,
// nothing above U+10FFFF), 0 when there is none.
int utf8Sequence(const uchar* p, qsizetype left) {
    const uchar c = p[0];
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0; // overlong
        if (c == 0xED && p[1] > 0x9F) return 0; // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0; // overlong
        if (c == 0xF4 && p[1] > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (uchar(c) >= 0x80) return false;
    return true;
}

bool isUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n;) {
        const int len = utf8Sequence(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool isPrivateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// GB18030 text when the bytes are real characters in it and come back from it the
// same; a null string otherwise. Private-use characters are what glibc gives for
// the code page's unassigned and user-defined areas (Big5 bytes land there often):
// nobody can read them, so such a name keeps its bytes escaped instead.
QString gbText(QByteArrayView bytes) {
    // A converter for each name: the search reads folders on several threads, and a
    // name that is neither UTF-8 nor ASCII is rare.
    Iconv toUtf8("UTF-8", "GB18030");
    QByteArray utf8;
    const char* in = bytes.data();
    size_t left = size_t(bytes.size());
    if (toUtf8.convert(in, left, utf8) != 0) return {};
    const QString text = QString::fromUtf8(utf8);
    for (const char32_t c : text.toUcs4())
        if (isPrivateUse(c) || c == Replacement) return {};
    if (gbNameBytes(text) != bytes) return {};
    return text;
}

QString escapedText(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n;) {
        const int len = utf8Sequence(p + i, n - i);
        if (len == 0) {
            out += QChar(char16_t(0xDC00 + p[i]));
            ++i;
        } else {
            out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), len);
            i += len;
        }
    }
    return out;
}

// Windows-1252's characters for 0x80..0x9F; 0 where it has none.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Windows-1252, its five unassigned bytes kept escaped.
QString westernText(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        if (b < 0x80 || b >= 0xA0)
            out += QChar(char16_t(b));
        else if (const char16_t c = kWestern80[b - 0x80])
            out += QChar(c);
        else
            out += QChar(char16_t(0xDC00 + b));
    }
    return out;
}

// Whether every byte above ASCII pairs with the next in GB2312's area (A1..F7, A1..FE):
// the evidence of a Chinese name that a Western one rarely gives.
bool onlyGb2312Pairs(QByteArrayView bytes) {
    for (qsizetype i = 0, n = bytes.size(); i < n;) {
        const uchar b = uchar(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b < 0xA1 || b > 0xF7 || i + 1 >= n) return false;
        const uchar t = uchar(bytes[i + 1]);
        if (t < 0xA1 || t > 0xFE) return false;
        i += 2;
    }
    return true;
}

std::atomic<int> s_legacyNames{-1}; // a LegacyNames, -1 until first asked

QString partText(QByteArrayView bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    if (isUtf8(bytes)) return QString::fromUtf8(bytes);
    const bool chinese = legacyNames() == LegacyNames::Chinese;
    if (chinese || onlyGb2312Pairs(bytes)) {
        const QString gb = gbText(bytes);
        if (!gb.isNull()) return gb;
    }
    return chinese ? escapedText(bytes) : westernText(bytes);
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool exists(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The names in a folder given by its bytes; empty when it cannot be read.
QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(dir);
    return names;
}

} // namespace

LegacyNames legacyNamesOf(QByteArrayView lcAll, QByteArrayView lcCtype, QByteArrayView lang) {
    for (const QByteArrayView v : {lcAll, lcCtype, lang})
        if (!v.isEmpty()) return v.startsWith("zh") ? LegacyNames::Chinese : LegacyNames::Western;
    return LegacyNames::Western; // the C locale
}

LegacyNames legacyNames() {
    int r = s_legacyNames.load(std::memory_order_relaxed);
    if (r < 0) {
        r = int(legacyNamesOf(qgetenv("LC_ALL"), qgetenv("LC_CTYPE"), qgetenv("LANG")));
        s_legacyNames.store(r, std::memory_order_relaxed);
    }
    return LegacyNames(r);
}

void setLegacyNames(LegacyNames reading) {
    s_legacyNames.store(int(reading), std::memory_order_relaxed);
}

QString nameText(QByteArrayView bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    if (isUtf8(bytes)) return QString::fromUtf8(bytes);
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype slash = bytes.indexOf('/', from);
        const qsizetype end = slash < 0 ? bytes.size() : slash;
        out += partText(bytes.sliced(from, end - from));
        if (slash < 0) break;
        out += QLatin1Char('/');
        from = slash + 1;
    }
    return out;
}

QByteArray nameBytes(QStringView text) {
    // Without surrogates there is no escaped byte: Qt's own encoder is the fast one.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text[i];
        if (isEscapedByte(c)) {
            out += char(c.unicode() - 0xDC00);
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            appendUtf8(out, Replacement); // no decoder of ours makes one
        } else {
            appendUtf8(out, c.unicode());
        }
    }
    return out;
}

QByteArray gbNameBytes(QStringView text) {
    Iconv toGb("GB18030", "UTF-8");
    QByteArray out;
    qsizetype from = 0;
    const auto convertUpTo = [&](qsizetype end) {
        if (end == from) return true;
        const QByteArray utf8 = nameBytes(text.sliced(from, end - from));
        const char* in = utf8.constData();
        size_t left = size_t(utf8.size());
        return toGb.convert(in, left, out) == 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The low half of a character beyond U+FFFF is no escaped byte.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!isEscapedByte(text[i])) continue;
        if (!convertUpTo(i)) return {};
        out += char(text[i].unicode() - 0xDC00);
        from = i + 1;
    }
    if (!convertUpTo(text.size())) return {};
    return out;
}

QByteArray westernNameBytes(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isEscapedByte(c)) {
            out += char(u - 0xDC00);
        } else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += char(u);
        } else {
            const char16_t* at = std::find(std::begin(kWestern80), std::end(kWestern80), u);
            if (u == 0 || at == std::end(kWestern80)) return {};
            out += char(0x80 + (at - std::begin(kWestern80)));
        }
    }
    return out;
}

QByteArray localPath(QStringView path) {
    const QByteArray direct = nameBytes(path);
    if (path.isEmpty() || exists(direct)) return direct;
    QByteArray out;
    bool found = true;
    qsizetype from = 0;
    for (;;) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), from);
        const QStringView part = path.sliced(from, (slash < 0 ? path.size() : slash) - from);
        const QByteArray utf8 = nameBytes(part);
        const QByteArray atUtf8 = out + utf8;
        if (!found || part.isEmpty() || part == u"." || part == u".." || exists(atUtf8)) {
            out = atUtf8;
        } else {
            const QByteArray gb = gbNameBytes(part);
            const QByteArray western = westernNameBytes(part);
            if (!gb.isEmpty() && gb != utf8 && exists(out + gb)) {
                out += gb;
            } else if (!western.isEmpty() && western != utf8 && exists(out + western)) {
                out += western;
            } else {
                out = atUtf8;
                found = false; // nothing below a missing folder can be found
            }
        }
        if (slash < 0) break;
        out += '/';
        from = slash + 1;
    }
    return found ? out : direct;
}

QString pathFromLossy(const QString& path) {
    if (!path.contains(QChar(Replacement)) || exists(localPath(path))) return path;
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), from);
        const QString part = path.mid(from, (slash < 0 ? path.size() : slash) - from);
        if (!part.contains(QChar(Replacement)) || exists(localPath(QString(out + part)))) {
            out += part;
        } else {
            // Qt shows such a name with U+FFFD for its bad bytes, so several names can
            // look alike: only a single match is certain.
            QByteArray match;
            int matches = 0;
            for (const QByteArray& name : namesIn(localPath(out))) {
                if (QFile::decodeName(name) != part) continue;
                match = name;
                ++matches;
            }
            if (matches != 1) return path;
            out += nameText(match);
        }
        if (slash < 0) break;
        out += QLatin1Char('/');
        from = slash + 1;
    }
    return out;
}

QString localFileText(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("file")) return {};
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return nameText(QByteArray::fromPercentEncoding(encoded));
}

QString fileUrlOf(QStringView path) {
    return QStringLiteral("file://") +
           QString::fromLatin1(localPath(path).toPercentEncoding(QByteArrayLiteral("/")));
}

int openLocal(QStringView path, int flags, unsigned mode) {
    return ::open(localPath(path).constData(), flags | O_CLOEXEC, mode_t(mode));
}

QStringList filesIn(QStringView folder) {
    const QByteArray folderBytes = localPath(folder);
    QString prefix = folder.toString();
    if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
    QStringList files;
    for (const QByteArray& name : namesIn(folderBytes)) {
        struct stat st {};
        const QByteArray bytes = folderBytes + '/' + name;
        if (::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode))
            files << prefix + nameText(name);
    }
    return files;
}

namespace {

// One call for a name found as it is spelt: a start with thousands of files asks this of each.
bool statLocal(QStringView path, struct stat& st) {
    if (path.isEmpty()) return false;
    const QByteArray direct = nameBytes(path);
    if (::stat(direct.constData(), &st) == 0) return true;
    const QByteArray found = localPath(path); // perhaps named in GBK
    return found != direct && ::stat(found.constData(), &st) == 0;
}

} // namespace

bool isLocalFile(QStringView path) {
    struct stat st {};
    return statLocal(path, st) && S_ISREG(st.st_mode);
}

bool isLocalFolder(QStringView path) {
    struct stat st {};
    return statLocal(path, st) && S_ISDIR(st.st_mode);
}

} // namespace kes
