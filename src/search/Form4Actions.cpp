// The search window's actions on its results: save them as a playlist, make them
// the local media library, play one.

#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistFile.h"
#include "search/Form4.h"
#include "search/ResultList.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/Forms.h"
#include "shared/MessageBox.h"
#include "shared/Numeric.h"

#include <QLabel>

namespace kes {

void Form4::CommandButton2_Click() {
    CommonDialog1->Filter = QStringLiteral("播放列表（*.mvk）|*.mvk");
    if (!CommonDialog1->ShowSave() || CommonDialog1->FileName.isEmpty()) return;
    savePlaylistForUser(CommonDialog1->FileName, m_results->entries());
}

void Form4::CommandButton3_Click() {
    // Claiming an update that did not happen would hide a lost library.
    if (!savePlaylistForUser(libraryPath(), m_results->entries(),
                             QStringLiteral("无法更新本地媒体库，原有媒体库未被改动。")))
        return;
    Forms::get().messages().show(QStringLiteral("已经更新本地媒体库..."),
                                 QStringLiteral("更新..."));
}

void Form4::List2_DblClick() {
    const int row = List2ListIndex();
    if (row < 0) return;
    const QString path = m_results->entry(row);
    Forms& forms = Forms::get();
    skipStep([&] { forms.form1().show(); });
    skipStep([&] { forms.form1().mp1->setMediaPath(path); });
    skipStep([&] { forms.form3().appendEntry(path); });
    skipStep([&] { forms.form3().appendNumberLine(QStringLiteral(">.") + QChar(13)); });
    skipStep([&] { forms.form1().Slider1->setMin(1); });
    skipStep(
        [&] { forms.form1().Slider1->setValue(roundToInt32(forms.form1().mp1->Position() + 1)); });
    skipStep([&] { forms.form1().Picture1->setVisible(false); });
    skipStep([&] { forms.form1().mp1->setReplaySwitch(0); });
    skipStep([&] { forms.form1().mp1->Start(); });
}

} // namespace kes
