#include "playlist/PlaylistCodec.h"

#include "shared/Failure.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace kes {

namespace {

// U+FFFD in UTF-8: what an undecodable byte of a playlist file becomes.
constexpr char Replacement[] = "\xEF\xBF\xBD";
constexpr char Euro[] = "\xE2\x82\xAC";

class Iconv {
  public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            fail(FailCode::General, QStringLiteral("no converter from %1 to %2")
                                        .arg(QLatin1String(from), QLatin1String(to)));
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts what it can and returns errno for the first stop (0 when all went).
    int convert(const char*& in, size_t& inLeft, QByteArray& out) {
        while (inLeft > 0) {
            const qsizetype used = out.size();
            // Either way a byte becomes at most 1.5 bytes; E2BIG just asks for more.
            out.resize(used + qsizetype(inLeft) * 2 + 16);
            char* src = const_cast<char*>(in);
            char* dst = out.data() + used;
            size_t dstLeft = size_t(out.size() - used);
            const size_t r = iconv(m_cd, &src, &inLeft, &dst, &dstLeft);
            const int err = r == size_t(-1) ? errno : 0;
            in = src;
            out.resize(out.size() - qsizetype(dstLeft));
            if (err != 0 && err != E2BIG) return err;
        }
        return 0;
    }

  private:
    iconv_t m_cd;
};

} // namespace

struct PlaylistReader::Impl {
    explicit Impl(std::function<void(const QString&)> t) : m_take(std::move(t)) {}

    // GB18030 to UTF-8, appended to `m_text`. A sequence cut by the end of a piece waits
    // for the next one; an undecodable byte becomes one U+FFFD and decoding goes on at
    // the next byte (CR and LF are never inside a sequence, so no line end is lost).
    void decode(QByteArrayView bytes, bool last) {
        QByteArray joined;
        if (!m_held.isEmpty()) {
            joined = m_held;
            joined.append(bytes);
            bytes = joined;
            m_held.clear();
        }
        const char* in = bytes.data();
        size_t left = size_t(bytes.size());
        while (left > 0) {
            const int err = m_toUtf8.convert(in, left, m_text);
            if (err == EINVAL && !last) {
                m_held = QByteArray(in, qsizetype(left)); // at most three bytes
                break;
            }
            if (err == EINVAL) {
                m_text.append(Replacement); // cut off by the end of the input
                break;
            }
            if (err != 0) {
                // Code page 936 writes the euro sign as the single byte 0x80 (browsers'
                // GB18030 decoders read it so too); GB18030 itself has no such byte.
                m_text.append(*in == '\x80' ? Euro : Replacement);
                ++in;
                --left;
            }
        }
    }

    // Hands over every line of `m_text` that its CR LF ends and keeps the unfinished
    // one. Each byte is looked at once and a long line is never moved, so a line of
    // any length costs time in proportion to it.
    void split() {
        const char* const base = m_text.constData();
        qsizetype start = 0;
        qsizetype from = m_scanned;
        for (;;) {
            const auto* lf = static_cast<const char*>(
                std::memchr(base + from, '\n', size_t(m_text.size() - from)));
            if (!lf) break;
            const qsizetype at = lf - base;
            if (at > start && base[at - 1] == '\r') {
                const QString entry = cutEntry(base + start, at - 1 - start);
                start = at + 1;
                m_take(entry);
            }
            from = at + 1;
        }
        if (start > 0) m_text.remove(0, start);
        m_scanned = m_text.size();
        // A line longer than any path is not held: its start is the entry, and the rest
        // of it is only searched for its end. A trailing CR may be half of that end.
        if (m_text.size() > MaxEntryBytes) {
            const QString entry = cutEntry(m_text.constData(), m_text.size());
            m_lastWasCr = m_held.isEmpty() && m_text.endsWith('\r');
            m_text.clear();
            m_held.clear();
            m_scanned = 0;
            m_skipping = true;
            m_take(entry);
        }
    }

    // Passes over the rest of an over-long line; gives what follows its CR LF, if any.
    // CR and LF are never inside a GB18030 sequence, so the raw bytes tell the line end.
    QByteArrayView skip(QByteArrayView bytes) {
        const char* const base = bytes.data();
        qsizetype from = 0;
        for (;;) {
            const auto* lf = static_cast<const char*>(
                std::memchr(base + from, '\n', size_t(bytes.size() - from)));
            if (!lf) break;
            const qsizetype at = lf - base;
            if (at > 0 ? base[at - 1] == '\r' : m_lastWasCr) {
                m_skipping = false;
                return bytes.sliced(at + 1);
            }
            from = at + 1;
        }
        m_lastWasCr = bytes.back() == '\r';
        return {};
    }

    // The UTF-8 of an entry, cut to at most MaxEntryBytes on a character boundary.
    static QString cutEntry(const char* utf8, qsizetype size) {
        if (size > MaxEntryBytes) {
            size = MaxEntryBytes;
            while (size > 0 && (utf8[size] & 0xC0) == 0x80)
                --size;
        }
        return QString::fromUtf8(utf8, size);
    }

    void finish() {
        if (m_skipping) return; // the over-long line was handed over when it was cut
        decode({}, true);
        split();
        // The CR LF that ends the last line ends the input: no empty entry after it.
        if (!m_text.isEmpty()) {
            const QString entry = QString::fromUtf8(m_text);
            m_text.clear();
            m_take(entry);
        }
    }

    std::function<void(const QString&)> m_take;
    Iconv m_toUtf8{"UTF-8", "GB18030"};
    QByteArray m_held;        // the start of a sequence cut by the end of the last piece
    QByteArray m_text;        // UTF-8 from the start of the unfinished line
    qsizetype m_scanned = 0;  // bytes of `m_text` already searched for a line end
    bool m_skipping = false;  // inside the rest of an over-long line
    bool m_lastWasCr = false; // while skipping: the last byte seen was a CR
};

PlaylistReader::PlaylistReader(std::function<void(const QString&)> take)
    : m_impl(std::make_unique<Impl>(std::move(take))) {}

PlaylistReader::~PlaylistReader() = default;

void PlaylistReader::feed(QByteArrayView bytes) {
    if (bytes.isEmpty()) return;
    if (m_impl->m_skipping) bytes = m_impl->skip(bytes);
    if (bytes.isEmpty()) return;
    m_impl->decode(bytes, false);
    m_impl->split();
}

void PlaylistReader::finish() {
    m_impl->finish();
}

QByteArray encodePlaylist(const QStringList& entries) {
    QByteArray utf8;
    for (const QString& e : entries) {
        utf8.append(e.toUtf8());
        utf8.append("\r\n", 2);
    }
    Iconv toGb18030("GB18030", "UTF-8");
    QByteArray out;
    out.reserve(utf8.size());
    const char* in = utf8.constData();
    size_t left = size_t(utf8.size());
    // GB18030 holds every Unicode character but a few private-use ones that glibc
    // maps elsewhere: refuse rather than write a different name.
    if (toGb18030.convert(in, left, out) != 0)
        fail(FailCode::General, QStringLiteral("an entry has a character GB18030 cannot hold"));
    return out;
}

QStringList decodePlaylist(const QByteArray& bytes) {
    QStringList entries;
    PlaylistReader reader([&](const QString& e) { entries << e; });
    reader.feed(bytes);
    reader.finish();
    return entries;
}

} // namespace kes
