#pragma once
// The breadth-first walk over one volume and the folder listings it reads.

#include "search/NamePattern.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace kes {

using VolumeId = std::uint64_t;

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
