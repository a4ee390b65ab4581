#pragma once
// Positions to resume at, keyed by a file's content so a renamed or moved file keeps its
// own. A JSON file, replaced as a whole on every change; the oldest go beyond 1,000.

#include <QHash>
#include <QString>
#include <optional>

namespace kes {

// The file's size and a hash of its first and last 64 KiB, as text; "" when it cannot be read.
QString contentKey(const QString& path);

class PositionStore {
  public:
    static constexpr int kMaxEntries = 1000;
    explicit PositionStore(QString file);

    std::optional<double> position(const QString& key) const;
    void keep(const QString& key, double seconds);
    void forget(const QString& key);
    int size() const { return int(m_entries.size()); }

  private:
    struct Entry {
        double seconds = 0;
        qint64 stamp = 0; // order of keeping: higher is newer
    };
    void save() const;

    QString m_file;
    QHash<QString, Entry> m_entries;
    qint64 m_next = 1;
};

} // namespace kes
