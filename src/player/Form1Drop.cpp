// Files dropped from the file manager onto the main window.
#include "player/Form1.h"

#include "engine/MediaEngine.h"
#include "player/Player.h"
#include "playlist/Form3.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/Numeric.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace kes {

namespace {

// A list of files is the file manager's uri-list naming local files only.
bool offersFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty()) return false;
    for (const QUrl& u : urls)
        if (!u.isLocalFile()) return false;
    return true;
}

constexpr int DropCopy = 1;

} // namespace

int Form1::OLEDragOver(const QMimeData* mime, int effect) {
    if (!offersFiles(mime)) return 0;
    dragOverSteps();
    return effect & DropCopy;
}

void Form1::dragOverSteps() {
    m_player->resumeForDrag();
}

void Form1::OLEDragDrop(const QMimeData* mime) {
    Form3& f3 = m_playlist();
    f3.clearPlaylist();
    if (!offersFiles(mime)) return;
    try {
        const QList<QUrl> urls = mime->urls();
        const int count = narrowToInt16(urls.size());
        for (int i = 1; i <= count; ++i) {
            // From the bytes the URL percent-encodes: toLocalFile reads them as UTF-8
            // only, and a GBK name would become U+FFFD.
            f3.appendEntry(localFileText(urls.at(i - 1)));
            f3.appendNumberLine(i);
        }
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        ShowLogo();
    }
}

// The drag-over steps run when a drag enters, at every move and when it leaves.
void Form1::answerDrag(QDragMoveEvent* e) {
    const int offered = e->possibleActions().testFlag(Qt::CopyAction) ? DropCopy : 0;
    if (OLEDragOver(e->mimeData(), offered) == DropCopy) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void Form1::dragEnterEvent(QDragEnterEvent* e) {
    m_dragOffersFiles = offersFiles(e->mimeData());
    answerDrag(e);
}

void Form1::dragMoveEvent(QDragMoveEvent* e) {
    answerDrag(e);
}

void Form1::dragLeaveEvent(QDragLeaveEvent*) {
    // A leaving drag carries no data any more: it is the one that entered.
    if (m_dragOffersFiles) dragOverSteps();
    m_dragOffersFiles = false;
}

void Form1::dropEvent(QDropEvent* e) {
    m_dragOffersFiles = false;
    OLEDragDrop(e->mimeData());
    if (offersFiles(e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

} // namespace kes
