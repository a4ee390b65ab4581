#pragma once
// The old list box's 16-bit indices: a list holds at most this many entries, and one
// open command takes at most this many files.

namespace kes {

constexpr int MaxListEntries = 32767;

} // namespace kes
