#include "shared/CommonDialog.h"

#include "shared/Failure.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kes {

QStringList qtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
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

DialogAnswer QtDialogBackend::run(const DialogRequest& request) {
    QFileDialog dlg(QApplication::activeWindow());
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::DontResolveSymlinks, true);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.title.isEmpty()) dlg.setWindowTitle(request.title);
    dlg.setNameFilters(qtNameFilters(request.filter));
    dlg.setDirectory(request.folder.isEmpty() ? QDir::currentPath() : request.folder);
    if (request.kind == DialogRequest::Kind::Save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    }
    if (!request.fileName.isEmpty() && !request.fileName.contains(QChar(0)))
        dlg.selectFile(request.fileName);
    DialogAnswer answer;
    if (dlg.exec() == QDialog::Accepted) {
        answer.accepted = true;
        answer.files = dlg.selectedFiles();
    }
    return answer;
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
    const DialogAnswer answer = m_backend->run(req);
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
        QString joined = folder;
        for (const QString& f : answer.files)
            joined += QChar(0) + QFileInfo(f).fileName();
        FileName = joined;
    }
    return true;
}

} // namespace kes
