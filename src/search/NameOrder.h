#pragma once

#include <QString>

namespace kes {

// Name order of listings and of the sorted result list: letter case ignored first,
// then the exact text, so the order is total and stable.
bool nameLess(const QString& a, const QString& b);

} // namespace kes
