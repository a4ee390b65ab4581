#include "search/DirectorySource.h"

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

} // namespace kes
