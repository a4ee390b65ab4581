/*
 * Runs modal open and save dialogs behind a control whose members carry the request in and the
 * result out. ShowOpen() and ShowSave() both go through show(), which copies the members into a
 * request, lets the backend run it and writes the answer back to FileName and the folder. The
 * backend holds the last folder, so controls that share one backend also share the place where the
 * next dialog opens.
 */
#include "shared/CommonDialog.h"

#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/MessageBox.h"
#include "shared/OpenDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace kes {

QStringList qtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts in pairs, so a last description without a pattern is dropped:
    // "Lists|*.a;*.b|All|*.*" gives "Lists (*.a *.b)" and "All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // "*.*" means every file on the old platform, also names without a dot.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    if (out.isEmpty()) out << QStringLiteral("* (*)");
    return out;
}

namespace {

// What follows the last "/", as QFileInfo::fileName() has it, without building a
// QFileInfo for each of thousands of names.
QStringView bareName(const QString& path) {
    const QChar* const begin = path.constData();
    const QChar* const end = begin + path.size();
    // Walks back from the end; a path without "/" is returned whole. The view points into the
    // characters of `path`, which must outlive it unchanged.
    const QChar* name = end;
    while (name != begin && name[-1] != QLatin1Char('/'))
        --name;
    return QStringView(name, end);
}

// Shows a dialog of either kind and takes its files when confirmed.
template <class Dialog> DialogAnswer answerOf(Dialog& dlg) {
    DialogAnswer answer;
    if (dlg.exec() == QDialog::Accepted) {
        answer.accepted = true;
        answer.files = dlg.selectedFiles();
    }
    return answer;
}

} // namespace

DialogAnswer QtDialogBackend::run(const DialogRequest& request) {
    const FocusReturn back;
    const QString folder = request.folder.isEmpty() ? QDir::currentPath() : request.folder;
    if (request.kind == DialogRequest::Kind::Open) {
        OpenDialog dlg(QApplication::activeWindow(), request.title, qtNameFilters(request.filter),
                       request.multiSelect);
        dlg.setFolder(folder);
        // After a choice of several files FileName holds a folder and names parted by NUL, which
        // is no single name to offer again.
        if (!request.fileName.isEmpty() && !request.fileName.contains(QChar(0)))
            dlg.selectName(request.fileName);
        return answerOf(dlg);
    }
    QFileDialog dlg(QApplication::activeWindow());
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::DontResolveSymlinks, true);
    // An existing file is accepted here without a question.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Our descriptions already name their pattern ("播放清单(*.mvk)"): show them once.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!request.title.isEmpty()) dlg.setWindowTitle(request.title);
    dlg.setNameFilters(qtNameFilters(request.filter));
    dlg.setDirectory(folder);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!request.fileName.isEmpty() && !request.fileName.contains(QChar(0)))
        dlg.selectFile(request.fileName);
    return answerOf(dlg);
}

CommonDialog::CommonDialog(std::shared_ptr<DialogBackend> backend)
    : m_backend(std::move(backend)) {}

bool CommonDialog::ShowOpen() {
    return show(DialogRequest::Kind::Open);
}
bool CommonDialog::ShowSave() {
    return show(DialogRequest::Kind::Save);
}

bool CommonDialog::show(DialogRequest::Kind kind) {
    DialogRequest req;
    req.kind = kind;
    req.title = DialogTitle;
    req.filter = Filter;
    req.fileName = FileName;
    req.multiSelect = kind == DialogRequest::Kind::Open && (Flags & OFN_ALLOWMULTISELECT);
    req.folder = m_backend->lastFolder();
    DialogAnswer answer = m_backend->run(req);
    // Qt reads a GBK name as U+FFFD: back to the file the user chose.
    for (QString& f : answer.files)
        f = pathFromLossy(f);
    // A confirmed dialog that returns no file counts as cancelled, so first() below always has an
    // element. The flag is set before fail(), so wasCancelled() is already right when that is
    // called.
    m_cancelled = !answer.accepted || answer.files.isEmpty();
    if (m_cancelled) {
        if (CancelError) fail(FailCode::Cancelled, QStringLiteral("cancelled"));
        return false;
    }
    const QString folder = QFileInfo(answer.files.first()).absolutePath();
    m_folder = folder;
    m_backend->setLastFolder(folder);
    if (answer.files.size() == 1) {
        FileName = answer.files.first();
    } else {
        // The names are views into answer.files, which must stay as it is until they are copied.
        // The length is summed first so that one allocation is enough: folder "/m" with "a.x" and
        // "b.x" takes 2 + 4 + 4 = 10 characters.
        std::vector<QStringView> names;
        names.reserve(answer.files.size());
        qsizetype size = folder.size();
        for (const QString& f : answer.files) {
            names.push_back(bareName(f));
            size += 1 + names.back().size();
        }
        // The buffer starts uninitialized, so the copies below must fill exactly `size`
        // characters: the folder, then a NUL and a name for each file.
        QString joined(size, Qt::Uninitialized);
        QChar* out = std::copy(folder.begin(), folder.end(), joined.data());
        for (const QStringView name : names) {
            *out++ = QChar(0);
            out = std::copy(name.begin(), name.end(), out);
        }
        FileName = joined;
    }
    return true;
}

} // namespace kes
