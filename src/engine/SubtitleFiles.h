#pragma once
// The subtitle files that belong to a clip: beside it, named after it.

#include <QStringList>

namespace kes {

// "film.srt", "film.ass", "film.chs.srt"... in the clip's folder, the plain name first;
// only readable regular files. Nothing for a clip without a folder or a base name.
QStringList subtitleFilesBeside(const QString& clipPath);

} // namespace kes
