#pragma once
// The desktop's list of recently used files (recently-used.xbel, the freedesktop bookmark
// format), read and written by GLib's own bookmark code so that every GTK program reads
// what the player leaves there. Each change reads the list anew right before it is written;
// a version another program put there meanwhile is merged back in, so what other programs
// wrote stays. The player keeps at most kOwnEntries files of its own there, and none while the
// desktop says not to remember recent files.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

typedef struct _GBookmarkFile GBookmarkFile;

namespace kes {

// ~/.local/share/recently-used.xbel ($XDG_DATA_HOME/recently-used.xbel).
QString userRecentFilesPath();

// What another program added or changed between the lists `base` and `theirs`, put into
// `ours` (three bookmark files) as it wrote it, where it is no older than ours. A bookmark
// theirs lacks stays: theirs may have been written on a list that lacked it. `ours` as it
// is when `theirs` is not a list GLib reads.
// `took`, where given, tells whether anything of theirs went in.
QByteArray mergeRecentChanges(const QByteArray& ours, const QByteArray& base,
                              const QByteArray& theirs, bool* took = nullptr);

class RecentFiles {
  public:
    static constexpr char kApplication[] = "Kestrunedirodeze";
    // GLib quotes it in the file, as "'kestrunedirodeze %u'".
    static constexpr char kExec[] = "kestrunedirodeze %u";
    static constexpr int kOwnEntries = 100;
    // A list larger than this is not read: nothing is added for the rest of the run.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

    explicit RecentFiles(QString xbelPath) : m_path(std::move(xbelPath)) {}
    QString path() const { return m_path; }

    // Notes that the player started `path` now. False when the list could not be read as
    // a bookmark file (it is then left as it is), could not be written, or the desktop
    // keeps no recent files.
    bool add(const QString& path);
    // The files this program started, the latest first, at most `count`: read from the
    // file, or the list last handed to setLatest().
    QStringList latest(int count) const;
    // The player's own files as add() or a read left them, the latest first.
    QStringList own() const { return m_own; }
    // Another thread reads and writes the file; latest() answers from this copy.
    void setLatest(QStringList files);
    // Reads the list into own(), as latest() would.
    void refresh();
    // Why the last write failed; "" when it did not.
    QString writeError() const { return m_error; }

    // A write of ours that displaced another program's version puts theirs back in; but a
    // program that read the list in between may then write on a version that lacks it.
    // settle() puts back what such a write dropped; checkIn() tells in how many ms to call
    // it next, -1 when the list is not being watched.
    void settle();
    int checkIn() const;

    // The desktop's privacy settings, where their schema is installed.
    struct Desktop {
        bool remember = true;
        int maxAgeDays = -1; // -1: no limit
    };
    static Desktop desktop();

  private:
    // Puts `change` (none: only what others wrote that ours displaced) into the list as it
    // is right before the write.
    bool write(const std::function<void(GBookmarkFile*)>& change);
    void watch();

    QString m_path;
    QStringList m_own;
    bool m_cached = false;
    bool m_off = false; // a file not to be read or written in this run
    bool m_toldDamaged = false;
    QString m_error;
    QByteArray m_theirs;  // what other programs changed that writes of ours displaced
    QByteArray m_written; // the last list written with it
    std::chrono::steady_clock::time_point m_watchUntil;
    int m_checks = 0;
};

} // namespace kes
