#include "player/openfile.h"

#include "shared/Failure.h"
#include "shared/MessageBox.h"

namespace kes {

FileSelection splitSelection(const QString& fileName, const QString& folder) {
    const QString& dir = folder;
    const qsizetype tailLength = fileName.size() - dir.size();
    if (tailLength < 0) fail(FailCode::General, QStringLiteral("name shorter than its folder"));
    QString tail = fileName.right(tailLength);

    QStringList names;
    if (tail.isEmpty() || tail.at(0) != QChar(0)) {
        if (tail.startsWith(QLatin1Char('/'))) tail.remove(0, 1);
        names << tail;
    } else {
        // The old 16-bit position counter limited a selection to 32767 characters; the
        // entry count is still limited by the caller, the length of the names is not.
        names = tail.split(QChar(0));
        names.removeFirst(); // every NUL opens a name, the first one included
    }

    FileSelection sel;
    sel.Count = std::int32_t(names.size());
    sel.Names.reserve(names.size() + 1);
    sel.Names << QString();
    sel.Names << names;
    sel.Folder = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return sel;
}

FileSelection SplitSelection(const QString& fileName, const QString& folder,
                             MessageBoxService& messages) {
    try {
        return splitSelection(fileName, folder);
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        messages.show(QStringLiteral("函数执行出现异常，文件打开错误！"),
                      QStringLiteral("文件打开错误！"), MsgIcon::Critical);
        return {};
    }
}

} // namespace kes
