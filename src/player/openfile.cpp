#include "player/openfile.h"

#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistCommands.h"
#include "shared/Failure.h"
#include "shared/Forms.h"
#include "shared/MessageBox.h"

#include <QDir>

namespace kes {

FileSelection splitSelection(const QString& fileName, const QString& currentFolder) {
    const QString& dir = currentFolder;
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

FileSelection SplitSelection(const QString& fileName) {
    try {
        return splitSelection(fileName, QDir::currentPath());
    } catch (const StepFailed&) {
        Forms::get().messages().show(QStringLiteral("函数执行出现异常，文件打开错误！"),
                                     QStringLiteral("文件打开错误！"), MsgIcon::Critical);
        return {};
    }
}

void PlaySelected() {
    Forms& forms = Forms::get();
    skipStep([&] { forms.form1().show(); });
    skipStep([&] { forms.form1().mp1->setMediaPath(forms.form3().currentEntry()); });
    skipStep([&] { forms.form1().mp1->Start(); });
}

namespace {

// Numbered on from the playlist's count, the number line first as the open command
// does; fails at the playlist's limit, keeping what was added.
void appendNumbered(Form3& f3, const QStringList& paths) {
    for (const QString& p : paths) {
        f3.appendNumberLine(QString::number(f3.count() + 1) + QLatin1Char('.') + QChar(13));
        f3.appendEntry(p);
    }
}

bool nothingPlays(const MediaEngine& engine) {
    const EngineState s = engine.state();
    return s == EngineState::Empty || s == EngineState::Ended || s == EngineState::Failed;
}

// Makes the entry at `index` the only selected one and plays it.
void playFrom(Form1& f1, Form3& f3, int index) {
    if (f3.ListIndex() >= 0) skipStep([&] { f3.setSelected(f3.ListIndex(), false); });
    f1.startEntry(index);
}

} // namespace

void playFiles(const QStringList& paths) {
    Forms& forms = Forms::get();
    Form3& f3 = forms.form3();
    try {
        f3.clearPlaylist();
        appendNumbered(f3, paths);
    } catch (const StepFailed&) {
        forms.form1().ShowLogo();
        return;
    }
    forms.form1().startEntry(0);
}

void enqueueFiles(const QStringList& paths) {
    Forms& forms = Forms::get();
    Form1& f1 = forms.form1();
    Form3& f3 = forms.form3();
    const bool idle = nothingPlays(*f1.mp1);
    const int first = f3.count();
    skipStep([&] { appendNumbered(f3, paths); });
    if (idle && f3.count() > first) playFrom(f1, f3, first);
}

void playPlaylistFile(const QString& path, bool enqueue) {
    Forms& forms = Forms::get();
    Form1& f1 = forms.form1();
    Form3& f3 = forms.form3();
    const bool idle = nothingPlays(*f1.mp1);
    if (!enqueue) skipStep([&] { f3.clearPlaylist(); });
    const int first = f3.count();
    loadPlaylist(path);
    if ((idle || !enqueue) && f3.count() > first) playFrom(f1, f3, first);
}

} // namespace kes
