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

} // namespace kes
