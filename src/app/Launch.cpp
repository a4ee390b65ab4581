#include "app/Launch.h"

#include "player/Form1.h"
#include "player/Player.h"

namespace kes {

void openLaunchRequest(Player& player, const LaunchRequest& request) {
    if (!request.playlistFile.isEmpty())
        player.playPlaylistFile(request.playlistFile, request.enqueue);
    else if (request.files.isEmpty())
        return;
    else if (request.enqueue)
        player.enqueueFiles(request.files);
    else
        player.playFiles(request.files);
}

void raiseMainWindow(Form1& f1) {
    if (f1.isMinimized()) f1.showNormal();
    f1.show();
    f1.raise();
    f1.activateWindow();
}

} // namespace kes
