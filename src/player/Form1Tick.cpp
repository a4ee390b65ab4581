#include "player/Form1.h"

namespace kes {

void Form1::Form_Resize() {}
void Form1::Timer1_Timer() {}

} // namespace kes
