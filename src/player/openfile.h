#pragma once
// The openfile module: splitting the open dialog's result and playing the
// playlist's current entry.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kes {

struct FileSelection {
    std::int32_t Count = 0;
    QString Folder;    // ends with "/"
    QStringList Names; // slots 0..Count, slot 0 empty; empty when splitting failed early
};

// Splits FileName against the process's current folder. A failure shows the
// failure message and returns the record as far as it was filled in.
FileSelection SplitSelection(const QString& fileName);
// Same with the current folder handed in; fails with StepFailed instead of a message.
FileSelection splitSelection(const QString& fileName, const QString& currentFolder);

void PlaySelected();

// Files named from outside the window (the command line, a later start). Entry points
// of their own until the player's commands share one interface.
// The playlist becomes `paths`, numbered as the open command numbers, and the first plays.
void playFiles(const QStringList& paths);
// `paths` go after the entries there; the first of them plays only when nothing plays.
void enqueueFiles(const QStringList& paths);
// A playlist file, read as "打开播放列表" reads it: replacing the playlist and playing its
// first entry, or with `enqueue` appended like enqueueFiles.
void playPlaylistFile(const QString& path, bool enqueue);

} // namespace kes
