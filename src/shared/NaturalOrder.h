#pragma once
// The order people number files in: "第2集" before "第10集".

#include <QString>

namespace kes {

// Runs of digits compare by their value, everything else by character, case aside.
bool naturalLess(const QString& a, const QString& b);

} // namespace kes
