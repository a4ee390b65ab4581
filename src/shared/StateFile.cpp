#include "shared/StateFile.h"

#include "shared/Failure.h"
#include "shared/FileNames.h"

#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kes {

namespace {

// Another program's version of a file, taken out by a swap, is read back up to this size.
constexpr qint64 kDisplacedLimit = qint64(256) << 20;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void failStep(const char* step) {
    fail(FailCode::General, QLatin1String(step) + QStringLiteral(": ") + errnoText());
}

// Puts `temporary` in the place of `target` if `target` is still what `before` read. A check
// and then a rename would let another writer slip in between unseen; swapped instead, the
// file taken out is the one to compare. When it is not the one read, ours stays and theirs
// is read into `displaced` and removed, for the caller to merge in and write again: putting
// theirs back would drop whatever a third program wrote after reading ours. False, with the
// temporary file left for the caller to remove, when nothing was replaced.
bool swapIfUnchanged(const QByteArray& temporary, const QByteArray& target, const StateRead& before,
                     StateRead* displaced) {
    if (before.status == StateRead::Missing) {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) return false;
        if (errno != EINVAL) failStep("rename");
    } else {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                        RENAME_EXCHANGE) == 0) {
            // Told by its bytes: a file system reuses a freed inode at once, and a time
            // stamp may not tell two writes apart.
            if (fileHolds(nameText(temporary), before.data)) {
                ::unlink(temporary.constData()); // the old file, replaced as it was read
                return true;
            }
            if (displaced) {
                *displaced = readStateFile(nameText(temporary), kDisplacedLimit);
                if (displaced->status == StateRead::Ok) {
                    ::unlink(temporary.constData());
                    return true;
                }
                *displaced = StateRead();
            }
            // Theirs cannot be kept aside: it goes back, and ours is dropped.
            if (::rename(temporary.constData(), target.constData()) != 0) failStep("rename");
            return false;
        }
        if (errno != EINVAL) failStep("rename");
        // A file system that swaps nothing: a check and then a rename has to do.
        if (!fileHolds(nameText(target), before.data)) return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) failStep("rename");
    return true;
}

} // namespace

StateRead readStateFile(const QString& path, qint64 limit) {
    StateRead r;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = openLocal(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.status = errno == ENOENT ? StateRead::Missing : StateRead::Failed;
        r.error = errnoText();
        return r;
    }
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.status = StateRead::Failed;
        r.error = errnoText();
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = StateRead::NotRegular;
        r.error = QStringLiteral("not a regular file");
        return r;
    }
    if (st.st_size > limit) {
        r.status = StateRead::TooLarge;
        return r;
    }
    // The size may change while it is read: at most one byte past the limit tells.
    r.data.resize(qsizetype(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == r.data.size()) {
            if (done > limit) break;
            r.data.resize(std::min<qint64>(limit + 1, qint64(r.data.size()) * 2 + 4096));
        }
        const ssize_t n = ::read(fd, r.data.data() + done, size_t(r.data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.status = StateRead::Failed;
            r.error = errnoText();
            r.data.clear();
            return r;
        }
        if (n == 0) break;
        done += n;
    }
    if (done > limit) {
        r.status = StateRead::TooLarge;
        r.data.clear();
        return r;
    }
    r.data.truncate(done);
    r.status = StateRead::Ok;
    return r;
}

bool fileHolds(const QString& path, const QByteArray& data) {
    const int fd = openLocal(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != data.size()) return false;
    char buffer[65536];
    qsizetype done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return done == data.size();
        if (done + n > data.size() || std::memcmp(buffer, data.constData() + done, size_t(n)) != 0)
            return false;
        done += n;
    }
}

bool replaceFile(const QString& path, const QByteArray& data, const StateRead* readBefore,
                 StateRead* displaced) {
    QByteArray target = localPath(path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link stays; the file it leads to is the one replaced.
        char real[PATH_MAX];
        if (!::realpath(target.constData(), real)) failStep("realpath");
        target = real;
    }
    const bool replaces = ::stat(target.constData(), &st) == 0;
    if (replaces && !S_ISREG(st.st_mode))
        fail(FailCode::General, QStringLiteral("not a regular file: ") + nameText(target));

    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) failStep("mkostemp");
    // Until the rename the old file stays as it was; a failure removes the new one.
    bool renamed = false;
    const auto cleanUp = qScopeGuard([&] {
        if (!renamed) ::unlink(temporary.constData());
    });
    {
        bool closed = false;
        const auto closer = qScopeGuard([&] {
            if (!closed) ::close(fd);
        });
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, replaces ? (st.st_mode & 07777) : (0666 & ~mask)) != 0) failStep("fchmod");
        // Root writing a user's file leaves it theirs; anyone else cannot give it away.
        if (replaces && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0 && ::geteuid() == 0)
            failStep("fchown");
        for (qsizetype done = 0; done < data.size();) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failStep("write");
            done += n;
        }
        if (::fsync(fd) != 0) failStep("fsync");
        closed = true;
        if (::close(fd) != 0) failStep("close");
    }
    if (displaced) *displaced = StateRead();
    if (readBefore && !swapIfUnchanged(temporary, target, *readBefore, displaced)) return false;
    if (!readBefore && ::rename(temporary.constData(), target.constData()) != 0) failStep("rename");
    renamed = true;
    // The rename itself reaches the disk with its folder.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(1, slash));
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return !displaced || displaced->status != StateRead::Ok;
}

} // namespace kes
