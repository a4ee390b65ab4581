#include "search/SearchCommand.h"

#include "player/Form1.h"

namespace kes {

void installSearchCommand(Form1& form) { (void)form; }

} // namespace kes
