#include "playlist/PlaylistCommands.h"

#include "player/Form1.h"

namespace kes {

void installPlaylistCommands(Form1& form) { (void)form; }

} // namespace kes
