#pragma once
// The openfile module: splitting the open dialog's result. Playing the playlist's
// current entry (PlaySelected) is the Player's.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kes {

class MessageBoxService;

struct FileSelection {
    std::int32_t Count = 0;
    QString Folder;    // ends with "/"
    QStringList Names; // slots 0..Count, slot 0 empty; empty when splitting failed early
};

// Splits FileName against the folder the dialog chose. A failure shows the failure
// message and returns the record as far as it was filled in.
FileSelection SplitSelection(const QString& fileName, const QString& folder,
                             MessageBoxService& messages);
// The same, failing with StepFailed instead of a message.
FileSelection splitSelection(const QString& fileName, const QString& folder);

} // namespace kes
