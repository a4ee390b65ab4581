#pragma once
// The findfile command of the main window's menu.

namespace kes {
class Form1;
void installSearchCommand(Form1& form);
} // namespace kes
