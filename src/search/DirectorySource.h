#pragma once
// The file system as the walk reads it, folder by folder.

#include "search/DriveWalk.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace kes {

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

} // namespace kes
