#pragma once
// The player's own menu commands: sound, replay, always on top, docking,
// playlist visibility, help, About and quit.

namespace kes {
class Form1;
void installPlayerCommands(Form1& form);
} // namespace kes
