#include "search/DriveWalk.h"

#include "shared/Failure.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

struct DirCloser {
    DIR* dir;
    ~DirCloser() { closedir(dir); }
};

} // namespace

VolumeId DirectorySource::volumeOf(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(FailCode::DriveNotReady, folder);
    return VolumeId(st.st_dev);
}

FolderListing DirectorySource::list(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) failListing(errno, folder);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        failListing(err, folder);
    }
    DirCloser closer{dir};

    FolderListing listing;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) failListing(errno, folder);
            break;
        }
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
        if (type == DT_LNK) {
            // A link counts as the file it leads to; a link to a folder is never followed.
            if (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            type = DT_REG;
        }
        if (type == DT_REG)
            listing.files.append(QFile::decodeName(name));
        else if (type == DT_DIR)
            listing.folders.push_back(
                {QFile::decodeName(name), VolumeId(st.st_dev), std::uint64_t(st.st_ino)});
    }
    return listing;
}

NamePattern::NamePattern(const QString& pattern) : m_text(pattern) {
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
        m_kind = Kind::All;
    } else if (pattern.startsWith(QLatin1Char('*')) && !pattern.mid(1).contains(QLatin1Char('*')) &&
               !pattern.mid(1).contains(QLatin1Char('?'))) {
        m_kind = Kind::Suffix;
        m_suffix = pattern.mid(1);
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

bool nameLess(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void DriveWalk::queueFolders(const QString& folder, VolumeId volume,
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
    for (const QString& name : names)
        m_subDir.append(childPath(folder, name));
}

void DriveWalk::listFiles(const QString& folder, QStringList& files, const NamePattern& pattern,
                          const Found& found) {
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString& n) { return !pattern.matches(n); }),
                files.end());
    std::sort(files.begin(), files.end(), nameLess);
    for (const QString& name : files)
        found(childPath(folder, name));
}

WalkEnd DriveWalk::run(const QString& root, const NamePattern& pattern, const Found& found) {
    m_subDir.clear();
    m_skipped.clear();
    m_seen.clear();
    try {
        VolumeId volume = 0;
        FolderListing rootListing;
        try {
            volume = m_source->volumeOf(root);
            rootListing = m_source->list(root);
        } catch (const StepFailed&) {
            // A volume that cannot be read at its root is a drive that is not ready.
            return WalkEnd::DriveNotReady;
        }
        // The root's files come before its subfolders are queued; every other folder
        // queues its subfolders first.
        listFiles(root, rootListing.files, pattern, found);
        queueFolders(root, volume, rootListing.folders);

        for (qsizetype p = 0; p < m_subDir.size(); ++p) {
            const QString folder = m_subDir.at(p);
            FolderListing listing;
            try {
                listing = m_source->list(folder);
            } catch (const StepFailed& e) {
                if (e.code() == FailCode::DriveNotReady) return WalkEnd::DriveNotReady;
                m_skipped.append(folder); // unreadable here, the rest of the volume is not
                continue;
            }
            queueFolders(folder, volume, listing.folders);
            listFiles(folder, listing.files, pattern, found);
        }
    } catch (const StepFailed& e) {
        return e.code() == FailCode::LimitReached ? WalkEnd::LimitReached : WalkEnd::Failed;
    }
    return WalkEnd::Complete;
}

} // namespace kes
