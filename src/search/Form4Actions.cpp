// The search window's actions on its results: save them as a playlist, make them
// the local media library, play one.

#include "playlist/PlaylistFile.h"
#include "search/Form4.h"
#include "search/ResultList.h"
#include "shared/MessageBox.h"

namespace kes {

void Form4::CommandButton2_Click() {
    CommonDialog1->Filter = QStringLiteral("播放列表（*.mvk）|*.mvk");
    if (!CommonDialog1->ShowSave() || CommonDialog1->FileName.isEmpty()) return;
    savePlaylistForUser(*m_messages, CommonDialog1->FileName, m_results->entries());
}

void Form4::CommandButton3_Click() {
    // Claiming an update that did not happen would hide a lost library.
    if (!savePlaylistForUser(*m_messages, m_libraryPath, m_results->entries(),
                             QStringLiteral("无法更新本地媒体库，原有媒体库未被改动。")))
        return;
    m_messages->show(QStringLiteral("已经更新本地媒体库..."), QStringLiteral("更新..."));
}

void Form4::List2_DblClick() {
    const int row = List2ListIndex();
    if (row < 0) return;
    emit resultDoubleClicked(m_results->entry(row));
}

} // namespace kes
