/*
 * Splits the one built-in list of MIME types by predicate, so the video and playlist lists keep
 * its order and follow its changes.
 */
#include "shared/MediaTypes.h"

namespace kes {

namespace {

// The suffix covers audio/x-mpegurl and application/vnd.apple.mpegurl alike.
bool isListType(const QString& type) {
    return type.endsWith(QLatin1String("mpegurl")) || type == QLatin1String("audio/x-scpls");
}

bool isOwnPlaylistType(const QString& type) {
    return type == QLatin1String("application/x-kestrunedirodeze-playlist");
}

} // namespace

QStringList openedMimeTypes() {
    static const char* const types[] = {
#include "shared/MimeTypes.inc"
    };
    QStringList list;
    for (const char* t : types)
        if (*t) list << QString::fromLatin1(t);
    return list;
}

QStringList videoMimeTypes() {
    QStringList list;
    // Video is what remains: a type that neither test knows lands here.
    for (const QString& t : openedMimeTypes())
        if (!isListType(t) && !isOwnPlaylistType(t)) list << t;
    return list;
}

QStringList listMimeTypes() {
    QStringList list;
    for (const QString& t : openedMimeTypes())
        if (isListType(t)) list << t;
    return list;
}

} // namespace kes
