#include "app/Launch.h"

#include "player/Form1.h"
#include "player/openfile.h"
#include "shared/Forms.h"

namespace kes {

void openLaunchRequest(const LaunchRequest& request) {
    if (!request.playlistFile.isEmpty())
        playPlaylistFile(request.playlistFile, request.enqueue);
    else if (request.files.isEmpty())
        return;
    else if (request.enqueue)
        enqueueFiles(request.files);
    else
        playFiles(request.files);
}

void raiseMainWindow() {
    Form1& f1 = Forms::get().form1();
    if (f1.isMinimized()) f1.showNormal();
    f1.show();
    f1.raise();
    f1.activateWindow();
}

} // namespace kes
