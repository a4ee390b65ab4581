#include "player/openfile.h"

#include "shared/Failure.h"
#include "shared/MessageBox.h"

namespace kes {

FileSelection splitSelection(const QString& fileName, const QString& folder) {
    const QString& dir = folder;
    const qsizetype tailLength = fileName.size() - dir.size();
    if (tailLength < 0) fail(FailCode::General, QStringLiteral("name shorter than its folder"));
    const QStringView tail = QStringView(fileName).right(tailLength);

    FileSelection sel;
    if (tail.isEmpty() || tail.at(0) != QChar(0)) {
        sel.Names = {QString(), (tail.startsWith(u'/') ? tail.sliced(1) : tail).toString()};
    } else {
        // Every NUL opens a name, the first one included. The old 16-bit position counter
        // limited a selection to 32767 characters; the entry count is still limited by
        // the caller, the length of the names is not.
        sel.Names << QString();
        const QChar* begin = tail.data() + 1;
        const QChar* const end = tail.data() + tail.size();
        for (const QChar* p = begin;; ++p) {
            if (p == end || *p == QChar(0)) {
                sel.Names << QString(begin, p - begin);
                if (p == end) break;
                begin = p + 1;
            }
        }
    }
    sel.Count = std::int32_t(sel.Names.size() - 1);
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
