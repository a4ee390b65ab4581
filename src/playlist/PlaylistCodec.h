#pragma once
// The playlist file codec: entries to GB18030 lines ended by CR LF and back. No file
// or window code, so the fuzzer builds it on its own.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kes {

// The longest path Linux opens, in bytes of UTF-8: a longer entry cannot name a file.
inline constexpr qsizetype MaxEntryBytes = 4096;

// Decodes a playlist fed in pieces of any size, handing each entry to `take` as
// soon as its CR LF (or the end) is seen. A lone CR or LF stays part of its entry;
// an undecodable byte becomes U+FFFD. A line whose entry would be longer than
// MaxEntryBytes is cut to that (on a character boundary) and handed over at once; the
// rest of the line is passed over without decoding. Time grows linearly with the input;
// memory is bounded by the pieces fed and MaxEntryBytes.
class PlaylistReader {
  public:
    explicit PlaylistReader(std::function<void(const QString&)> take);
    ~PlaylistReader();
    PlaylistReader(const PlaylistReader&) = delete;
    PlaylistReader& operator=(const PlaylistReader&) = delete;

    void feed(QByteArrayView bytes);
    // The end of the input: a last line without CR LF is still an entry.
    void finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Fails with StepFailed when an entry holds a character that has no GB18030 bytes.
QByteArray encodePlaylist(const QStringList& entries);
QStringList decodePlaylist(const QByteArray& bytes);

} // namespace kes
