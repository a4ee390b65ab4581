#pragma once
// A folder source made of a table: folders, their files and volumes, and the
// folders that fail, so tests can make what a real disk rarely offers.

#include "search/DriveWalk.h"
#include "shared/Failure.h"

#include <QHash>
#include <QSet>

namespace kes::test {

class FakeFolders final : public FolderSource {
  public:
    // Adds a folder (a full path, the root ending in "/") with its files; it is
    // listed as a subfolder of its parent.
    void folder(const QString& path, const QStringList& files = {}, VolumeId volume = 1,
                std::uint64_t inode = 0) {
        m_files[path] = files;
        m_volumes[path] = volume;
        m_inodes[path] = inode;
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        QString parent = path.left(cut);
        if (!m_files.contains(parent)) parent += QLatin1Char('/');
        if (parent != path && m_files.contains(parent))
            m_children[parent].append(path.mid(cut + 1));
    }
    void failing(const QString& path, FailCode code) { m_failures[path] = code; }
    int listed(const QString& path) const { return m_listed.value(path); }

    VolumeId volumeOf(const QString& folder) override {
        if (m_failures.value(folder) == FailCode::DriveNotReady || !m_volumes.contains(folder))
            fail(FailCode::DriveNotReady, folder);
        return m_volumes.value(folder);
    }
    FolderListing list(const QString& folder, const NamePattern& pattern) override {
        ++m_listed[folder];
        if (m_failures.contains(folder)) fail(m_failures.value(folder), folder);
        FolderListing l;
        for (const QString& name : m_files.value(folder))
            if (pattern.matches(name)) l.files << name;
        // Handed out in reverse, so the walk's own sorting is what the tests see.
        const QStringList children = m_children.value(folder);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            l.folders.push_back({*it, m_volumes.value(childPath(folder, *it)),
                                 m_inodes.value(childPath(folder, *it))});
        std::reverse(l.files.begin(), l.files.end());
        return l;
    }

  private:
    QHash<QString, QStringList> m_files;
    QHash<QString, VolumeId> m_volumes;
    QHash<QString, std::uint64_t> m_inodes;
    QHash<QString, QStringList> m_children;
    QHash<QString, FailCode> m_failures;
    QHash<QString, int> m_listed;
};

} // namespace kes::test
