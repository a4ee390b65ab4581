// libFuzzer target for the playlist codec: any bytes decode without a crash, the
// decoded entries encode again and read back the same, decoding in pieces gives what
// decoding at once gives, and valid texts survive an encode and a decode.

#include "playlist/PlaylistCodec.h"
#include "shared/Failure.h"

#include <cstdint>
#include <cstdlib>

using namespace kes;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// glibc's GB18030 has no bytes for a few private-use characters; nothing else fails.
bool hasUnwritable(const QStringList& entries) {
    for (const QString& e : entries)
        for (const QChar c : e)
            if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QStringList entries = decodePlaylist(bytes);
    for (const QString& e : entries)
        check(!e.contains(QStringLiteral("\r\n")));

    // What was read can always be written, and reads back the same.
    const QByteArray again = encodePlaylist(entries);
    check(decodePlaylist(again) == entries);
    check(encodePlaylist(decodePlaylist(again)) == again);

    // Pieces cut at sizes taken from the input itself.
    QStringList pieced;
    {
        PlaylistReader reader([&](const QString& e) { pieced << e; });
        qsizetype at = 0;
        std::size_t k = 0;
        while (at < bytes.size()) {
            const qsizetype n = std::min<qsizetype>(1 + data[k++ % size] % 7, bytes.size() - at);
            reader.feed(QByteArrayView(bytes).sliced(at, n));
            at += n;
        }
        reader.finish();
    }
    check(pieced == entries);

    // The same bytes as UTF-8 text cut at NULs: valid texts, CR LF being the one thing
    // an entry cannot hold.
    QStringList texts = QString::fromUtf8(bytes).split(QChar(0));
    texts.removeIf([](const QString& t) { return t.contains(QStringLiteral("\r\n")); });
    try {
        check(decodePlaylist(encodePlaylist(texts)) == texts);
    } catch (const StepFailed&) {
        check(hasUnwritable(texts));
    }
    return 0;
}
