/*
 * Turns a media file into a content key and maps such keys to resume seconds, held in memory and
 * mirrored to one JSON array. Loading gives the entries rising stamps in array order; keeping a
 * position stamps it anew, drops the lowest stamps past the limit and rewrites the array sorted by
 * stamp. The order in the file is thus what carries age from one run to the next, since the stamps
 * themselves are not written.
 */
#include "player/PositionStore.h"

#include "player/Preferences.h"
#include "shared/FileNames.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kes {

QString contentKey(const QString& path) {
    constexpr qint64 kPart = 64 * 1024;
    if (path.isEmpty()) return {};
    const int fd = openLocal(path, O_RDONLY);
    QFile f;
    if (fd < 0) return {};
    // QFile takes over the descriptor only when this open succeeds; on failure it is still ours to
    // close.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    const qint64 size = f.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(f.read(kPart));
    // A 200 KiB file seeks to 136 KiB and adds its last 64; a 100 KiB file seeks to 64 KiB and
    // adds the remaining 36.
    if (size > kPart) {
        // Overlapping the first part when the file is shorter than both together.
        if (!f.seek(std::max(kPart, size - kPart))) return {};
        hash.addData(f.read(kPart));
    }
    return QString::number(size) + QLatin1Char('-') + QString::fromLatin1(hash.result().toHex());
}

PositionStore::PositionStore(QString file) : m_file(std::move(file)) {
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString key = o.value(QStringLiteral("key")).toString();
        const double seconds = o.value(QStringLiteral("position")).toDouble(-1);
        // The -1 default makes an entry without a numeric position fail here too.
        if (key.isEmpty() || !(seconds >= 0)) continue;
        // The file lists the oldest first.
        m_entries.insert(key, {seconds, m_next++});
    }
}

std::optional<double> PositionStore::position(const QString& key) const {
    const auto it = m_entries.constFind(key);
    if (key.isEmpty() || it == m_entries.cend()) return std::nullopt;
    return it->seconds;
}

void PositionStore::keep(const QString& key, double seconds) {
    if (key.isEmpty() || !std::isfinite(seconds) || seconds < 0) return;
    // Replaces an entry already under this key, and the new stamp makes it the newest.
    m_entries.insert(key, {seconds, m_next++});
    while (m_entries.size() > kMaxEntries) {
        const auto oldest =
            std::min_element(m_entries.begin(), m_entries.end(),
                             [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
        m_entries.erase(oldest);
    }
    save();
}

void PositionStore::forget(const QString& key) {
    // An unknown key causes no write.
    if (m_entries.remove(key) > 0) save();
}

void PositionStore::save() const {
    std::vector<std::pair<qint64, QString>> order;
    order.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.emplace_back(it->stamp, it.key());
    std::sort(order.begin(), order.end());
    QJsonArray list;
    for (const auto& [stamp, key] : order) {
        QJsonObject o;
        o.insert(QStringLiteral("key"), key);
        o.insert(QStringLiteral("position"), m_entries.value(key).seconds);
        list.append(o);
    }
    writeWhole(m_file, QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace kes
