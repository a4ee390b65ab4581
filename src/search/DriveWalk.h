#pragma once
// The breadth-first walk over one volume, the folder listings it reads, and the
// file name patterns of the search window.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kes {

using VolumeId = std::uint64_t;

// "*" and "?" wildcards, letter case ignored; "*.*" matches every name, also one
// without a dot, as the file listings of the old platform did.
class NamePattern {
  public:
    explicit NamePattern(const QString& pattern);
    bool matches(QStringView name) const;
    // The same answer for a name as the file system stores it (what nameText turns
    // into text); decodes it only when its bytes alone cannot tell.
    bool matchesEncoded(QByteArrayView name) const;
    const QString& text() const { return m_text; }

  private:
    enum class Kind { All, Suffix, Wildcard };
    Kind m_kind = Kind::Wildcard;
    QString m_text;
    QString m_suffix;       // Kind::Suffix: "*" followed by this literal tail
    QByteArray m_asciiTail; // the tail when it is plain ASCII, else empty
    QString m_folded;       // Kind::Wildcard: the pattern case-folded
};

struct FolderListing {
    struct Folder {
        QString name;
        VolumeId volume = 0;
        std::uint64_t inode = 0; // 0 when the source cannot tell
        // The name's bytes when its shown text does not give them back (a GBK name);
        // empty otherwise.
        QByteArray bytes = {};
    };
    std::vector<Folder> folders; // subfolders; links to folders are not among them
    QStringList files;           // names of the files the pattern matches, in any order
};

class FolderSource {
  public:
    virtual ~FolderSource() = default;
    // The volume a folder lies on; fails with DriveNotReady when it cannot be reached.
    virtual VolumeId volumeOf(const QString& folder) = 0;
    // One read of a folder: its subfolders and those of its files that `pattern`
    // matches. Fails with DriveNotReady when its volume has gone away and with
    // General when only this folder cannot be listed.
    virtual FolderListing list(const QString& folder, const NamePattern& pattern) = 0;
    // The walk will list `folder` with `pattern` once it has listed the folders
    // announced before; a source may start reading it now.
    virtual void willList(const QString& /*folder*/, const NamePattern& /*pattern*/) {}
    // The walk is over: folders announced and not listed will not be.
    virtual void walkEnded() {}
};

class ReadAhead;

// The real file system: one directory read per folder, a stat only for subfolders
// (their volume) and for links (whether they lead to a file); only the names that
// match are decoded. Hidden (dot) names are left out, as the platform's file listings
// do. Announced folders are read ahead on helper threads.
class DirectorySource final : public FolderSource {
  public:
    DirectorySource();
    ~DirectorySource() override;
    VolumeId volumeOf(const QString& folder) override;
    FolderListing list(const QString& folder, const NamePattern& pattern) override;
    void willList(const QString& folder, const NamePattern& pattern) override;
    void walkEnded() override;

  private:
    QByteArray bytesOf(const QString& folder) const;
    void noteFolderBytes(const QString& folder, const FolderListing& listing);
    std::unique_ptr<ReadAhead> m_ahead;
    QString m_aheadPattern; // the pattern m_ahead reads with
    // Folders whose shown path does not give their bytes back (below a GBK name), so
    // the walk reads the folder it found rather than guessing from the text.
    QHash<QString, QByteArray> m_folderBytes;
};

// One read of a folder given by its encoded path, the way DirectorySource lists it.
FolderListing readFolder(const QByteArray& folder, const NamePattern& pattern);

// Name order of listings and of the sorted result list: letter case ignored first,
// then the exact text, so the order is total and stable.
bool nameLess(const QString& a, const QString& b);

enum class WalkEnd {
    Complete,
    DriveNotReady,
    LimitReached, // the found callback refused an entry with FailCode::LimitReached
    Failed,       // the found callback failed otherwise
};

class DriveWalk {
  public:
    using Found = std::function<void(const QString& path)>;
    explicit DriveWalk(FolderSource& source) : m_source(&source) {}

    // Walks the volume from root (which ends in "/") breadth-first: the root's own
    // files first, then each queued folder, whose subfolders are queued before its
    // files are handed to `found`. Folders on another volume are not queued; a folder
    // that cannot be listed is skipped.
    WalkEnd run(const QString& root, const NamePattern& pattern, const Found& found);

    // The folder queue of the running or the last walk, in the order queued.
    const QStringList& SubDir() const { return m_subDir; }
    // Folders of the last walk that could not be listed.
    const QStringList& skipped() const { return m_skipped; }

  private:
    void queueFolders(const QString& folder, VolumeId volume, const NamePattern& pattern,
                      std::vector<FolderListing::Folder>& folders);
    static void listFiles(const QString& folder, QStringList& files, const Found& found);
    FolderSource* m_source = nullptr;
    QStringList m_subDir;
    QStringList m_skipped;
    QSet<std::uint64_t> m_seen; // folders queued, by inode: a bind mount cannot loop
};

// The found path or subfolder path of `name` inside `folder`; a root folder already
// ends in "/".
inline QString childPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace kes
