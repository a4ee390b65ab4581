#pragma once
// What assistive technology is told about our own widgets: the secondary windows are
// windows (Qt would call a plain top-level widget a filler), and a numbering column
// reads out its numbers.

namespace kes {

// Safe to call more than once.
void installAccessibility();

} // namespace kes
