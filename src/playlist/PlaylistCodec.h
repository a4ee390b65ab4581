#pragma once
// The playlist file codec: entries to GB18030 lines ended by CR LF and back. No file
// or window code, so the fuzzer builds it on its own.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kes {

// Decodes a playlist fed in pieces of any size, handing each entry to `take` as
// soon as its CR LF (or the end) is seen. A lone CR or LF stays part of its entry;
// an undecodable byte becomes U+FFFD. Time and memory grow linearly with the input.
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
