#pragma once
// Files and folders made and looked for by their exact name bytes, for the tests of
// names that are not UTF-8.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kes::test {

// 测试.avi in GBK bytes, and the same name's text.
inline const QByteArray kGbkClipName("\xb2\xe2\xca\xd4.avi");
inline const QString kGbkClipText = QStringLiteral("测试.avi");

inline bool makeFolderBytes(const QByteArray& path) {
    return ::mkdir(path.constData(), 0755) == 0;
}

inline bool copyToBytes(const QString& from, const QByteArray& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = in.readAll();
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}

inline bool writeFileBytes(const QByteArray& path, const QByteArray& data) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}

inline bool existsBytes(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// Whether this process holds `path` open: the engine runs in it, so a file it plays
// shows among the process's descriptors under its real name.
inline QByteArrayList processOpenFiles() {
    QByteArrayList files;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return files;
    while (const dirent* e = ::readdir(dir)) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n > 0 && target[0] == '/') files << QByteArray(target, n);
    }
    ::closedir(dir);
    return files;
}

inline bool processHoldsOpen(const QByteArray& path) {
    const QByteArray fds = "/proc/self/fd";
    DIR* dir = ::opendir(fds.constData());
    if (!dir) return false;
    bool held = false;
    while (const dirent* e = ::readdir(dir)) {
        char target[4096];
        const QByteArray link = fds + '/' + e->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n) == path) held = true;
    }
    ::closedir(dir);
    return held;
}

// Removes a folder and everything in it by bytes: Qt's own removal cannot see names
// that are not UTF-8 and leaves their folders behind.
inline bool removeTreeBytes(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.constData()) == 0;
    DIR* dir = ::opendir(path.constData());
    if (!dir) return false;
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..") ok = removeTreeBytes(path + '/' + name) && ok;
    }
    ::closedir(dir);
    return ::rmdir(path.constData()) == 0 && ok;
}

// A temporary folder that also removes names Qt cannot read.
class ScratchFolder {
  public:
    ScratchFolder() {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/kes-names-XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ScratchFolder() {
        if (!m_path.isEmpty()) removeTreeBytes(m_path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool isValid() const { return !m_path.isEmpty(); }
    const QByteArray& bytes() const { return m_path; }
    QString path() const { return QFile::decodeName(m_path); } // always ASCII
    QString filePath(const QString& name) const { return path() + QLatin1Char('/') + name; }

  private:
    QByteArray m_path;
};

} // namespace kes::test
