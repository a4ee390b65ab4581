#pragma once
// Local files named by URL, as the command line and the desktop's media widgets hand
// them over.

#include <QString>

namespace kes {

// A scheme followed by "//" marks a URL; a plain "a:b.avi" stays a file name.
bool looksLikeUrl(const QString& text);

// The clean absolute path a file:// URL names on this machine ("file:///m/a.avi",
// "file://localhost/m/a.avi"); empty for anything else: another host, another scheme,
// or no "//" after the scheme ("file:a.avi").
QString localPathOfUrl(const QString& url);

} // namespace kes
