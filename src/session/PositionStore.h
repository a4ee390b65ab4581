#pragma once
// Positions to resume at, keyed by a file's content so a renamed or moved file keeps its
// own. A JSON file, replaced as a whole on every change; the oldest go beyond 1,000. It is
// read and written on the thread that does the player's disk work, never the window's.

#include <QHash>
#include <QString>
#include <map>
#include <optional>

namespace kes {

// The file's size and a hash of its first and last 64 KiB, as text; "" when it cannot be read.
QString contentKey(const QString& path);

class PositionStore {
  public:
    static constexpr int kMaxEntries = 1000;
    // Far more than 1,000 entries take; a larger file is not read, nor written over.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    // Reads the file. One that does not parse is renamed beside itself (what can be made
    // out of it is kept); one that cannot be read or is too large turns keeping off for
    // the run. Each says so in one line on standard error.
    explicit PositionStore(QString file);

    std::optional<double> position(const QString& key) const;
    // `length`, when known, is kept too: a position past it is not taken back.
    void keep(const QString& key, double seconds, double length = 0);
    void forget(const QString& key);
    int size() const { return int(m_entries.size()); }
    // False when the file is not the store's to write this run.
    bool isKept() const { return m_writable; }
    // Why the last write failed; "" when it did not.
    QString writeError() const { return m_error; }

  private:
    struct Entry {
        double seconds = 0;
        double length = 0; // 0: unknown
        qint64 stamp = 0;  // order of keeping: higher is newer
    };
    void load();
    bool take(const QString& key, double seconds, double length);
    void save();

    QString m_file;
    QHash<QString, Entry> m_entries;
    std::map<qint64, QString> m_order; // stamp to key, the oldest first
    qint64 m_next = 1;
    bool m_writable = true;
    QString m_error;
};

} // namespace kes
