/*
 * Derives a key from a file's content and keeps a bounded set of playback positions under such
 * keys, mirrored in a JSON file. Loaded and newly kept entries pass through take(), so one set of
 * rules covers both. m_entries finds an entry by key and m_order by age; the stamp joins them, so
 * both must change together. keep() and forget() rewrite the file after a change, unless load()
 * cleared m_writable: positions then last only in memory.
 */
#include "session/PositionStore.h"

#include "session/Preferences.h"
#include "shared/FileNames.h"
#include "shared/StateFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kes {

namespace {

// A key is a size and a SHA-256; anything much longer is not one of ours.
constexpr int kMaxKeyLength = 128;

void say(const QString& line) {
    std::fprintf(stderr, "kestrunedirodeze: %s\n", qUtf8Printable(line));
}

} // namespace

QString contentKey(const QString& path) {
    constexpr qint64 kPart = 64 * 1024;
    if (path.isEmpty()) return {};
    // A FIFO or a device has no content of its own, and opening one must not wait.
    const int fd = openLocal(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    QFile f;
    // The type is checked on the open descriptor, so the file examined is the one read. Until
    // open() succeeds the descriptor is closed by hand; after that AutoCloseHandle has f close it
    // on every return.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    const qint64 size = f.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(f.read(kPart));
    // A 100 KiB file seeks to max(64, 36) = 64 KiB and adds the remaining 36; a 1 MiB file seeks
    // to 960 KiB.
    if (size > kPart) {
        // Overlapping the first part when the file is shorter than both together.
        if (!f.seek(std::max(kPart, size - kPart))) return {};
        hash.addData(f.read(kPart));
    }
    // The size separates files whose hashed parts agree but whose lengths differ. At most 19
    // digits, a dash and 64 hex digits make 84 characters, within kMaxKeyLength.
    return QString::number(size) + QLatin1Char('-') + QString::fromLatin1(hash.result().toHex());
}

PositionStore::PositionStore(QString file) : m_file(std::move(file)) {
    load();
}

bool PositionStore::take(const QString& key, double seconds, double length) {
    if (key.isEmpty() || key.size() > kMaxKeyLength) return false;
    if (!std::isfinite(seconds) || seconds < 0) return false;
    // A length of 0 means unknown and lets any position through; with a length of 100, 99.9 is
    // taken and 100 refused.
    if (!std::isfinite(length) || length < 0 || (length > 0 && seconds >= length)) return false;
    // A key kept again gives up its old stamp first; left in m_order, that stamp would later evict
    // the key's newer entry.
    if (const auto it = m_entries.constFind(key); it != m_entries.cend()) m_order.erase(it->stamp);
    const qint64 stamp = m_next++;
    m_entries.insert(key, {seconds, length, stamp});
    m_order.emplace(stamp, key);
    // The lowest stamp is the oldest entry. Its key is read from the m_order node, so that node
    // must be erased last.
    while (m_entries.size() > kMaxEntries) {
        m_entries.remove(m_order.begin()->second);
        m_order.erase(m_order.begin());
    }
    return true;
}

void PositionStore::load() {
    const StateRead r = readStateFile(m_file, kMaxFileBytes);
    switch (r.status) {
    case StateRead::Missing:
        return;
    case StateRead::TooLarge:
        m_writable = false;
        say(QStringLiteral("%1 is larger than %2 MiB: positions are not kept in this run")
                .arg(m_file)
                .arg(kMaxFileBytes >> 20));
        return;
    case StateRead::NotRegular:
    case StateRead::Failed:
        m_writable = false;
        say(QStringLiteral("%1 cannot be read (%2): positions are not kept in this run")
                .arg(m_file, r.error));
        return;
    case StateRead::Ok:
        break;
    }
    // A blank file counts as an empty store, not as damaged, and stays writable.
    if (r.data.trimmed().isEmpty()) return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.data, &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) {
        // The file lists the oldest first; of more than the store takes, the newest count.
        const QJsonArray list = doc.array();
        // Of 2,500 elements reading starts at index 500. Stamps follow reading order, so take()
        // evicts the oldest of these beyond 1,000.
        for (qsizetype i = std::max<qsizetype>(0, list.size() - 2 * kMaxEntries); i < list.size();
             ++i) {
            const QJsonObject o = list.at(i).toObject();
            // An element that is no object gives an empty key and a missing position gives -1;
            // take() refuses both.
            take(o.value(QStringLiteral("key")).toString(),
                 o.value(QStringLiteral("position")).toDouble(-1),
                 o.value(QStringLiteral("length")).toDouble(0));
        }
        return;
    }
    // Cut short or with a damaged byte: every whole entry still in it is kept, and the file
    // itself is put aside for whoever wants to look at it.
    static const QRegularExpression entry(QStringLiteral(
        R"re(\{"key":"([^"\\]{1,128})",(?:"length":([-+.eE0-9]+),)?"position":([-+.eE0-9]+)(?:,"length":([-+.eE0-9]+))?\})re"));
    for (auto it = entry.globalMatch(QString::fromUtf8(r.data)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double seconds = m.captured(3).toDouble(&ok);
        if (!ok) continue;
        // save() writes the names sorted, which puts the length before the position (capture 2);
        // capture 4 serves the other order.
        const QString length = m.capturedLength(2) > 0 ? m.captured(2) : m.captured(4);
        const double within = length.isEmpty() ? 0 : length.toDouble(&ok);
        if (ok) take(m.captured(1), seconds, within);
    }
    const QString aside =
        m_file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Writing stays allowed only once the damaged file is out of the way, since save() would
    // replace it. The recovered entries reach the disk with the next change.
    if (!QFile::rename(m_file, aside)) {
        m_writable = false;
        say(QStringLiteral("%1 is damaged and cannot be put aside: positions are not kept in "
                           "this run")
                .arg(m_file));
        return;
    }
    say(QStringLiteral("%1 was damaged; it is kept as %2 and %3 positions were recovered")
            .arg(m_file, aside)
            .arg(m_entries.size()));
}

std::optional<double> PositionStore::position(const QString& key) const {
    const auto it = m_entries.constFind(key);
    if (key.isEmpty() || it == m_entries.cend()) return std::nullopt;
    return it->seconds;
}

void PositionStore::keep(const QString& key, double seconds, double length) {
    if (take(key, seconds, length)) save();
}

void PositionStore::forget(const QString& key) {
    const auto it = m_entries.find(key);
    if (key.isEmpty() || it == m_entries.end()) return;
    m_order.erase(it->stamp);
    m_entries.erase(it);
    save();
}

void PositionStore::save() {
    if (!m_writable) return;
    QJsonArray list;
    // Stamps are not written: the order of the list alone carries the ages to the next load().
    for (const auto& [stamp, key] : m_order) {
        const Entry e = m_entries.value(key);
        QJsonObject o;
        o.insert(QStringLiteral("key"), key);
        o.insert(QStringLiteral("position"), e.seconds);
        if (e.length > 0) o.insert(QStringLiteral("length"), e.length);
        list.append(o);
    }
    // writeWhole() sets the text only on failure, so an earlier error must be cleared here.
    m_error.clear();
    writeWhole(m_file, QJsonDocument(list).toJson(QJsonDocument::Compact), &m_error);
}

} // namespace kes
