/*
 * Opens a compiled help file, reads its stored files into memory and works out its title, contents
 * file and start page. Opening runs the settings pass once, so those three are fixed before the
 * caller gets the object; the later calls are const and go back to the chmlib handle, which the
 * object owns and closes. The table of contents is not kept: each request reads and parses the
 * contents file again. Text from the settings and the contents file goes through one decoder that
 * picks the encoding.
 */
#include "commands/ChmArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <chm_lib.h>

namespace kes {

namespace {

// No page of a help file comes near this; a larger entry is a damaged file.
constexpr LONGUINT64 kMaxObjectSize = 64ull * 1024 * 1024;

// chmlib looks entries up by absolute UTF-8 path, so "index.html" and "/index.html" both become
// "/index.html".
QByteArray insidePath(const QString& path) {
    QString p = path;
    if (!p.startsWith(QLatin1Char('/'))) p.prepend(QLatin1Char('/'));
    return p.toUtf8();
}

QString unescapeHtml(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // Has to come last: "&amp;lt;" stands for the literal text "&lt;", and replacing the ampersand
    // first would turn it into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

} // namespace

QString decodeHelpText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // The decoder converts when its result is assigned to the QString above, so the error flag is
    // meaningful only from here on.
    if (!utf8.hasError()) return text;
    QStringDecoder gb("GB18030");
    // GB18030 exists only if Qt's build supplies that codec; Latin-1 accepts every byte, so some
    // text comes back either way.
    return gb.isValid() ? QString(gb(bytes)) : QString::fromLatin1(bytes);
}

std::unique_ptr<ChmArchive> ChmArchive::open(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) return nullptr;
    chmFile* h = chm_open(QFile::encodeName(info.absoluteFilePath()).constData());
    if (!h) return nullptr;
    // The constructor is private, so std::make_unique could not reach it. From here the archive
    // owns the handle, which is never null.
    std::unique_ptr<ChmArchive> archive(new ChmArchive(h));
    archive->readSystem();
    return archive;
}

ChmArchive::ChmArchive(chmFile* handle) : m_handle(handle) {}

ChmArchive::~ChmArchive() {
    chm_close(m_handle);
}

// An empty stored file gives an empty array, while nullopt means not found, too large or not fully
// read; callers can tell these apart.
std::optional<QByteArray> ChmArchive::read(const QString& path) const {
    chmUnitInfo ui{};
    if (chm_resolve_object(m_handle, insidePath(path).constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // The length comes from the archive itself, so it is checked before any memory is reserved for
    // it.
    if (ui.length > kMaxObjectSize) return std::nullopt;
    QByteArray data(qsizetype(ui.length), Qt::Uninitialized);
    if (ui.length == 0) return data;
    const LONGINT64 got = chm_retrieve_object(
        m_handle, &ui, reinterpret_cast<unsigned char*>(data.data()), 0, LONGINT64(ui.length));
    if (got != LONGINT64(ui.length)) return std::nullopt;
    return data;
}

bool ChmArchive::contains(const QString& path) const {
    chmUnitInfo ui{};
    return chm_resolve_object(m_handle, insidePath(path).constData(), &ui) == CHM_RESOLVE_SUCCESS;
}

QStringList ChmArchive::files() const {
    QStringList out;
    // Captures nothing, so it converts to the plain function pointer chmlib takes; the list
    // travels through the context pointer instead.
    auto collect = [](chmFile*, chmUnitInfo* ui, void* context) -> int {
        static_cast<QStringList*>(context)->append(QString::fromUtf8(ui->path));
        return CHM_ENUMERATOR_CONTINUE;
    };
    chm_enumerate(m_handle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collect, &out);
    return out;
}

// The order matters: the contents file must be settled before the default topic, whose first
// fallback walks contents().
void ChmArchive::readSystem() {
    // #SYSTEM: a 4-byte version, then records of a 16-bit code, a 16-bit length and
    // that many bytes. Code 0 names the contents file, 2 the default topic, 3 the title.
    if (const auto sys = read(QStringLiteral("/#SYSTEM"))) {
        const auto* p = reinterpret_cast<const unsigned char*>(sys->constData());
        const qsizetype n = sys->size();
        qsizetype at = 4;
        while (at + 4 <= n) {
            // Both numbers are little-endian. With bytes 03 00 05 00 "Help" 00 at offset 4, the
            // code is 3 and the length 5; the value starts at 8, the title becomes "Help" and the
            // next record is at 13.
            const int code = p[at] | (p[at + 1] << 8);
            const int len = p[at + 2] | (p[at + 3] << 8);
            at += 4;
            // A record running past the end stops the scan; values from earlier records stay.
            if (at + len > n) break;
            QByteArray value(reinterpret_cast<const char*>(p + at), len);
            const qsizetype nul = value.indexOf('\0');
            if (nul >= 0) value.truncate(nul);
            if (code == 0) m_contentsFile = decodeHelpText(value);
            if (code == 2) m_defaultTopic = decodeHelpText(value);
            if (code == 3) m_title = decodeHelpText(value);
            at += len;
        }
    }
    if (m_contentsFile.isEmpty()) {
        for (const QString& f : files())
            if (f.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
                m_contentsFile = f;
                break;
            }
    }
    // A named topic that the archive does not hold is discarded, so the first contents entry with
    // an existing page can take its place.
    if (m_defaultTopic.isEmpty() || !contains(m_defaultTopic)) {
        m_defaultTopic.clear();
        for (const ContentsEntry& e : contents())
            if (!e.local.isEmpty() && contains(e.local)) {
                m_defaultTopic = e.local;
                break;
            }
    }
    if (m_defaultTopic.isEmpty()) {
        for (const QString& f : files())
            if (f.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
                f.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
                m_defaultTopic = f;
                break;
            }
    }
    // Settings and contents entries may omit the slash; after this the topic is either empty or
    // starts with "/", like the paths from files().
    if (!m_defaultTopic.isEmpty() && !m_defaultTopic.startsWith(QLatin1Char('/')))
        m_defaultTopic.prepend(QLatin1Char('/'));
}

QList<ContentsEntry> ChmArchive::contents() const {
    if (m_contentsFile.isEmpty()) return {};
    const auto hhc = read(m_contentsFile);
    return hhc ? parseSitemap(*hhc) : QList<ContentsEntry>{};
}

QList<ContentsEntry> parseSitemap(const QByteArray& hhc) {
    static const QRegularExpression tag(QStringLiteral(R"(<\s*(/?)\s*(ul|object|param)\b([^>]*)>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(
        QStringLiteral(R"re(\b(name|value|type)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);

    QList<ContentsEntry> out;
    const QString text = decodeHelpText(hhc);
    int depth = -1; // the outermost <ul> is the top level
    bool inItem = false;
    ContentsEntry current;
    auto it = tag.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString kind = m.captured(2).toLower();
        QString name, value, type;
        auto a = attr.globalMatch(m.captured(3));
        while (a.hasNext()) {
            const auto am = a.next();
            // Only one of the three groups (double-quoted, single-quoted, bare) takes part in a
            // match and the others are empty, so joining them yields the value.
            const QString v = unescapeHtml(am.captured(2) + am.captured(3) + am.captured(4));
            const QString key = am.captured(1).toLower();
            if (key == QLatin1String("name")) name = v;
            if (key == QLatin1String("value")) value = v;
            if (key == QLatin1String("type")) type = v;
        }
        if (kind == QLatin1String("ul")) {
            // Goes from -1 to 0 at the first <ul> and to 1 at one nested in it; each </ul> steps
            // back.
            depth += closing ? -1 : 1;
        } else if (kind == QLatin1String("object")) {
            // Objects of another type are skipped along with their params, because inItem stays
            // false.
            if (!closing && type.compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0) {
                inItem = true;
                // An item standing before any <ul> has depth -1 here and is raised to 0.
                current = ContentsEntry{{}, {}, std::max(0, depth)};
            } else if (closing && inItem) {
                inItem = false;
                // An entry is added only at its closing tag and only with a name; one left
                // unclosed is overwritten by the next item.
                if (!current.name.isEmpty()) out.append(current);
            }
        } else if (kind == QLatin1String("param") && inItem) {
            // The first non-empty Name is kept, whereas a repeated Local replaces the earlier one.
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 &&
                current.name.isEmpty())
                current.name = value;
            else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                current.local = value;
        }
    }
    return out;
}

} // namespace kes
