#include "playlist/PlaylistCommands.h"

#include "player/Form1.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"
#include "shared/Failure.h"
#include "shared/Forms.h"
#include "shared/MessageBox.h"

#include <QAction>

namespace kes {

void installPlaylistCommands(Form1& form) {
    QObject::connect(form.item(QStringLiteral("openlist")), &QAction::triggered, &form,
                     [&form] { openlist_Click(form); });
    QObject::connect(form.item(QStringLiteral("playlistmr")), &QAction::triggered, &form,
                     [] { playlistmr_Click(); });
    QObject::connect(form.item(QStringLiteral("savelist")), &QAction::triggered, &form,
                     [&form] { savelist_Click(form); });
}

void loadPlaylist(const QString& path) {
    Forms& forms = Forms::get();
    try {
        Form3& f3 = forms.form3();
        int counter = f3.count() + 1; // numbers go on after entries already there
        readPlaylistFile(path, [&](const QString& entry) {
            f3.appendEntry(entry);
            f3.appendNumberLine(QString::number(counter) + QLatin1Char('.') + QChar(13));
            ++counter;
        });
        f3.show();
    } catch (const StepFailed&) {
        forms.messages().show(QStringLiteral("找不到您要打开的文件"), QStringLiteral("错误"),
                              MsgIcon::None);
    }
}

void openlist_Click(Form1& form) {
    CommonDialog& cd = *form.Cd1;
    skipStep([] { Forms::get().form3().clearPlaylist(); });
    // CancelError and Flags keep what an earlier command left on the dialog.
    cd.DialogTitle = QStringLiteral("导入播放清单");
    cd.MaxFileSize = 16384;
    cd.FileName = QString();
    cd.Filter = QStringLiteral("播放清单(*.mvk)|*.mvk");
    skipStep([&] { cd.ShowOpen(); });
    if (cd.FileName.isEmpty()) return;
    loadPlaylist(cd.FileName);
}

void playlistmr_Click() {
    skipStep([] { Forms::get().form3().clearPlaylist(); });
    loadPlaylist(libraryPath());
}

void savelist_Click(Form1& form) {
    CommonDialog& cd = *form.Cd1;
    // Only the filter is set: the title and the name offered are the last use's.
    cd.Filter = QStringLiteral("播放列表（*.mvk）|*.mvk");
    bool confirmed = false;
    skipStep([&] { confirmed = cd.ShowSave(); });
    if (!confirmed || cd.FileName.isEmpty()) return;
    savePlaylistForUser(cd.FileName, Forms::get().form3().model()->entries());
}

} // namespace kes
