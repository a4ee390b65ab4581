/*
 * Walks one volume breadth-first with a single growing list as its queue. Each folder is listed
 * through the source, its subfolders are sorted, appended and announced, and its matching files go
 * to the callback in sorted order. A StepFailed raised on the way becomes a WalkEnd value or a
 * skipped folder.
 */
#include "search/DriveWalk.h"

#include "search/NameOrder.h"
#include "shared/Failure.h"

#include <algorithm>

namespace kes {

void DriveWalk::queueFolders(const QString& folder, VolumeId volume, const NamePattern& pattern,
                             std::vector<FolderListing::Folder>& folders) {
    std::vector<QString> names;
    names.reserve(folders.size());
    for (FolderListing::Folder& f : folders) {
        if (f.volume != volume) continue; // never leave the volume
        // Inode 0 means the source could not tell, so such a folder is queued without the
        // duplicate check.
        if (f.inode != 0) {
            if (m_seen.contains(f.inode)) continue;
            m_seen.insert(f.inode);
        }
        names.push_back(std::move(f.name));
    }
    std::sort(names.begin(), names.end(), nameLess);
    for (const QString& name : names) {
        m_subDir.append(childPath(folder, name));
        // Announced in queue order, the order in which run() lists them; DirectorySource drops its
        // read-ahead when a folder is asked for out of turn.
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
    // A destructor, so the source hears of the end on every return and also when an exception
    // other than StepFailed leaves run().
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

        // Goes by index and copies the path, because queueFolders() appends to m_subDir inside the
        // loop and may move its elements.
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
        // The inner handlers cover only calls to the source, so a StepFailed from `found` lands
        // here and ends the walk instead of skipping a folder.
        return e.code() == FailCode::LimitReached ? WalkEnd::LimitReached : WalkEnd::Failed;
    }
    return WalkEnd::Complete;
}

} // namespace kes
