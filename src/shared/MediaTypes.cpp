#include "shared/MediaTypes.h"

namespace kes {

QStringList videoMimeTypes() {
    return {
        QStringLiteral("application/vnd.rn-realmedia"),
        QStringLiteral("application/vnd.rn-realmedia-vbr"),
        QStringLiteral("video/vnd.rn-realvideo"),
        QStringLiteral("audio/vnd.rn-realaudio"),
        QStringLiteral("audio/x-pn-realaudio"),
        QStringLiteral("video/x-msvideo"),
        QStringLiteral("video/avi"),
        QStringLiteral("video/vnd.avi"),
        QStringLiteral("video/msvideo"),
        QStringLiteral("video/mpeg"),
        QStringLiteral("video/x-mpeg"),
        QStringLiteral("video/x-mpeg2"),
        QStringLiteral("video/x-ms-wmv"),
        QStringLiteral("video/x-ms-asf"),
        QStringLiteral("application/vnd.ms-asf"),
        QStringLiteral("video/x-ms-asf-plugin"),
        QStringLiteral("video/mp4"),
        QStringLiteral("video/x-m4v"),
        QStringLiteral("video/x-matroska"),
        QStringLiteral("video/webm"),
        QStringLiteral("video/x-flv"),
        QStringLiteral("video/quicktime"),
        QStringLiteral("video/mp2t"),
        QStringLiteral("video/3gpp"),
        QStringLiteral("video/3gpp2"),
        QStringLiteral("video/ogg"),
        QStringLiteral("video/x-ogm+ogg"),
        QStringLiteral("video/dv"),
        QStringLiteral("video/x-nsv"),
        QStringLiteral("application/mxf"),
    };
}

QStringList listMimeTypes() {
    return {
        QStringLiteral("audio/x-mpegurl"),       QStringLiteral("audio/mpegurl"),
        QStringLiteral("application/x-mpegurl"), QStringLiteral("application/vnd.apple.mpegurl"),
        QStringLiteral("audio/x-scpls"),
    };
}

} // namespace kes
