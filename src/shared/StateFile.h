#pragma once
// Reading and replacing the files the player keeps (its settings, positions, playlists) and
// the ones it shares with other programs (the desktop's recent list), so that none of them
// is ever left half written, and a file that is not a plain file is never touched: a FIFO
// would block the reader for ever, a link to a device would be replaced by a file.

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace kes {

struct StateRead {
    enum Status {
        Ok,
        Missing,    // no such file (a first run)
        NotRegular, // a FIFO, a device, a folder, a link to one of these
        TooLarge,   // more than the limit asked: not read at all
        Failed,     // could not be opened or read
    };
    Status status = Missing;
    QByteArray data;
    QString error; // why, for Failed and NotRegular
};

// Reads a whole file, following links; never blocks on a FIFO or reads past `limit` bytes.
StateRead readStateFile(const QString& path, qint64 limit);

// Whether the regular file at `path` holds exactly `data`: compared through a small buffer,
// without reading it whole.
bool fileHolds(const QString& path, const QByteArray& data);

// Replaces `path` with `data`: written to a temporary file beside the real one, every write
// checked, flushed to the disk, then renamed over it. A link is followed to the regular file
// it leads to, which is the one replaced, keeping its permissions (and owner, where allowed).
// On any failure the old file stays exactly as it was and StepFailed is thrown saying why.
// With `readBefore`, the file is replaced only if it still holds what was read then (or is
// still missing); false when it is not, with nothing lost: read again and merge. The check
// and the replacement are one atomic swap, so a version another program wrote in between is
// never overwritten unseen: ours stands, theirs comes back in `displaced` with status Ok (its
// file removed) and false is returned; merge what it changed since `readBefore` into the
// next write. Until then the file lacks what theirs changed.
bool replaceFile(const QString& path, const QByteArray& data, const StateRead* readBefore = nullptr,
                 StateRead* displaced = nullptr);

} // namespace kes
