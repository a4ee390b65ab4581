#include "commands/PlayerCommands.h"

#include "player/Form1.h"

namespace kes {

void installPlayerCommands(Form1& form) { (void)form; }

} // namespace kes
