#include "search/DriveWalk.h"

#include "search/ReadAhead.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kes {

namespace {

// Errors that mean the volume itself is gone or unreadable, not just one folder.
bool volumeGone(int err) {
    switch (err) {
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO:
    case EIO:
    case ESTALE:
    case ENOTCONN:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void failListing(int err, const QString& folder) {
    fail(volumeGone(err) ? FailCode::DriveNotReady : FailCode::General,
         folder + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(err)));
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Read-ahead for a walk: helpers enough to keep a disk busy with a few reads at once
// (with a cold cache they mostly wait for it, and four keep it busier than two), never
// so far ahead that a walk ended early wasted much.
constexpr int ReadAheadThreads = 4;
constexpr int ReadAheadWindow = 256;

} // namespace

FolderListing readFolder(const QByteArray& folder, const NamePattern& pattern) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) failListing(errno, nameText(folder));
    const FdCloser closer{fd};

    FolderListing listing;
    // getdents64 straight away: opendir would cost two more system calls per folder.
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) failListing(errno, nameText(folder));
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.') continue; // ".", ".." and hidden names
            unsigned char type = e->d_type;
            struct stat st {};
            if (type == DT_UNKNOWN || type == DT_DIR) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                const QByteArrayView raw(name, qsizetype(std::strlen(name)));
                QString text = nameText(raw);
                QByteArray own;
                if (std::any_of(raw.begin(), raw.end(), [](char c) { return uchar(c) >= 0x80; }) &&
                    nameBytes(text) != raw)
                    own = raw.toByteArray();
                listing.folders.push_back({std::move(text), VolumeId(st.st_dev),
                                           std::uint64_t(st.st_ino), std::move(own)});
                continue;
            }
            if (type != DT_REG && type != DT_LNK) continue;
            if (!pattern.matchesEncoded(QByteArrayView(name, qsizetype(std::strlen(name)))))
                continue;
            // A link counts as the file it leads to; a link to a folder is never followed.
            if (type == DT_LNK && (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
                continue;
            listing.files.append(nameText(name));
        }
    }
    return listing;
}

DirectorySource::DirectorySource() = default;
DirectorySource::~DirectorySource() = default;

VolumeId DirectorySource::volumeOf(const QString& folder) {
    struct stat st {};
    if (::stat(localPath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(FailCode::DriveNotReady, folder);
    return VolumeId(st.st_dev);
}

FolderListing DirectorySource::list(const QString& folder, const NamePattern& pattern) {
    if (m_ahead) {
        if (m_ahead->isNext(folder) && pattern.text() == m_aheadPattern) {
            FolderListing listing = m_ahead->take();
            noteFolderBytes(folder, listing);
            return listing;
        }
        m_ahead.reset(); // listed out of the announced order: read each when asked
    }
    FolderListing listing = readFolder(bytesOf(folder), pattern);
    noteFolderBytes(folder, listing);
    return listing;
}

QByteArray DirectorySource::bytesOf(const QString& folder) const {
    if (!m_folderBytes.isEmpty())
        if (const auto it = m_folderBytes.constFind(folder); it != m_folderBytes.cend()) return *it;
    return nameBytes(folder); // no look at the disk: the walk found every folder itself
}

void DirectorySource::noteFolderBytes(const QString& folder, const FolderListing& listing) {
    const auto parent = m_folderBytes.constFind(folder);
    const bool below = parent != m_folderBytes.cend();
    for (const FolderListing::Folder& f : listing.folders) {
        if (!below && f.bytes.isEmpty()) continue;
        QByteArray bytes = below ? *parent : nameBytes(folder);
        if (!bytes.endsWith('/')) bytes += '/';
        bytes += f.bytes.isEmpty() ? nameBytes(f.name) : f.bytes;
        m_folderBytes.insert(childPath(folder, f.name), bytes);
    }
}

void DirectorySource::willList(const QString& folder, const NamePattern& pattern) {
    if (m_ahead && pattern.text() != m_aheadPattern) m_ahead.reset();
    if (!m_ahead) {
        try {
            m_ahead = std::make_unique<ReadAhead>(
                [pattern](const QByteArray& f) { return readFolder(f, pattern); }, ReadAheadThreads,
                ReadAheadWindow);
            m_aheadPattern = pattern.text();
        } catch (const std::system_error&) {
            return; // no thread to spare: the folder is read when its turn comes
        }
    }
    m_ahead->add(folder, bytesOf(folder));
}

void DirectorySource::walkEnded() {
    m_ahead.reset();
    m_folderBytes.clear();
}

NamePattern::NamePattern(const QString& pattern) : m_text(pattern) {
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
        m_kind = Kind::All;
    } else if (pattern.startsWith(QLatin1Char('*')) && !pattern.mid(1).contains(QLatin1Char('*')) &&
               !pattern.mid(1).contains(QLatin1Char('?'))) {
        m_kind = Kind::Suffix;
        m_suffix = pattern.mid(1);
        if (std::all_of(m_suffix.begin(), m_suffix.end(),
                        [](QChar c) { return c.unicode() < 0x80; }))
            m_asciiTail = m_suffix.toLatin1();
    } else {
        m_kind = Kind::Wildcard;
        m_folded = pattern.toCaseFolded();
    }
}

bool NamePattern::matches(QStringView name) const {
    switch (m_kind) {
    case Kind::All:
        return true;
    case Kind::Suffix:
        return name.endsWith(m_suffix, Qt::CaseInsensitive);
    case Kind::Wildcard:
        break;
    }
    // Greedy matching with one backtrack point: linear for patterns with one "*",
    // never exponential.
    const QString n = name.toString().toCaseFolded();
    const QString& p = m_folded;
    qsizetype ni = 0, pi = 0, star = -1, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('?') || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            star = pi++;
            mark = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

bool NamePattern::matchesEncoded(QByteArrayView name) const {
    if (m_kind == Kind::All) return true;
    if (m_kind == Kind::Suffix && !m_asciiTail.isEmpty()) {
        const qsizetype n = m_asciiTail.size();
        // Decoding never gives more characters than bytes, so a shorter name cannot end
        // in the tail; and ASCII bytes decode to themselves wherever they stand, so a
        // tail of plain ASCII bytes is the tail of the decoded name.
        if (name.size() < n) return false;
        const QByteArrayView tail = name.last(n);
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return uchar(c) < 0x80; }))
            return tail.compare(m_asciiTail, Qt::CaseInsensitive) == 0;
    }
    // Letters outside ASCII may fold onto ASCII ones (the Kelvin sign onto "k"): only
    // the decoded name can tell.
    return matches(nameText(name));
}

namespace {

// The order of QString::compare(a, b, Qt::CaseInsensitive), which folds every unit of
// both texts on every call: sorting thousands of paths that share their folders spent
// most of its time there. Units before the first that differs fold alike, so folding
// starts at that one, after the unit before it as a surrogate pair needs.
int compareFolded(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* const pa = a.utf16();
    const char16_t* const pb = b.utf16();
    qsizetype i = 0;
    // Four units at a time: paths of one search share most of their folders.
    for (std::uint64_t u, v; i + 4 <= n; i += 4) {
        std::memcpy(&u, pa + i, sizeof u);
        std::memcpy(&v, pb + i, sizeof v);
        if (u != v) break;
    }
    while (i < n && pa[i] == pb[i])
        ++i;
    char32_t aLast = i > 0 ? pa[i - 1] : 0;
    char32_t bLast = aLast;
    const auto fold = [](char16_t unit, char32_t& last) {
        char32_t c = unit;
        if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
            c = QChar::surrogateToUcs4(char16_t(last), unit);
        last = unit;
        return QChar::toCaseFolded(c);
    };
    for (; i < n; ++i) {
        const char32_t x = fold(pa[i], aLast);
        const char32_t y = fold(pb[i], bLast);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

bool nameLess(const QString& a, const QString& b) {
    const int c = compareFolded(a, b);
    return c != 0 ? c < 0 : a < b;
}

void DriveWalk::queueFolders(const QString& folder, VolumeId volume, const NamePattern& pattern,
                             std::vector<FolderListing::Folder>& folders) {
    std::vector<QString> names;
    names.reserve(folders.size());
    for (FolderListing::Folder& f : folders) {
        if (f.volume != volume) continue; // never leave the volume
        if (f.inode != 0) {
            if (m_seen.contains(f.inode)) continue;
            m_seen.insert(f.inode);
        }
        names.push_back(std::move(f.name));
    }
    std::sort(names.begin(), names.end(), nameLess);
    for (const QString& name : names) {
        m_subDir.append(childPath(folder, name));
        m_source->willList(m_subDir.constLast(), pattern);
    }
}

void DriveWalk::listFiles(const QString& folder, QStringList& files, const Found& found) {
    std::sort(files.begin(), files.end(), nameLess);
    for (const QString& name : files)
        found(childPath(folder, name));
}

WalkEnd DriveWalk::run(const QString& root, const NamePattern& pattern, const Found& found) {
    m_subDir.clear();
    m_skipped.clear();
    m_seen.clear();
    struct Ended {
        FolderSource* source;
        ~Ended() { source->walkEnded(); }
    } ended{m_source};
    try {
        VolumeId volume = 0;
        FolderListing rootListing;
        try {
            volume = m_source->volumeOf(root);
            rootListing = m_source->list(root, pattern);
        } catch (const StepFailed&) {
            // A volume that cannot be read at its root is a drive that is not ready.
            return WalkEnd::DriveNotReady;
        }
        // The root's files come before its subfolders are queued; every other folder
        // queues its subfolders first.
        listFiles(root, rootListing.files, found);
        queueFolders(root, volume, pattern, rootListing.folders);

        for (qsizetype p = 0; p < m_subDir.size(); ++p) {
            const QString folder = m_subDir.at(p);
            FolderListing listing;
            try {
                listing = m_source->list(folder, pattern);
            } catch (const StepFailed& e) {
                if (e.code() == FailCode::DriveNotReady) return WalkEnd::DriveNotReady;
                m_skipped.append(folder); // unreadable here, the rest of the volume is not
                continue;
            }
            queueFolders(folder, volume, pattern, listing.folders);
            listFiles(folder, listing.files, found);
        }
    } catch (const StepFailed& e) {
        return e.code() == FailCode::LimitReached ? WalkEnd::LimitReached : WalkEnd::Failed;
    }
    return WalkEnd::Complete;
}

} // namespace kes
