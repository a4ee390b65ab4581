/*
 * Copies what the engine needs out of mpv's tagged node trees into Qt values. The readers walk a
 * node through eachItem or eachField, which check its format before touching the union, and their
 * lambdas check each value's format in turn. A node of the wrong shape thus gives an empty list or
 * -1, not an error. Strings are copied, so the results outlive the node.
 */
#include "engine/MpvNodes.h"

#include "engine/MpvNames.h"

#include <QByteArray>
#include <mpv/client.h>

namespace kes {

namespace {

// Calls `field(key, value)` for each field of a map; nothing for other nodes.
template <typename F> void eachField(const mpv_node& map, F&& field) {
    // The format tells which union member is live; u.list may be read only once it is known to be
    // a map.
    if (map.format != MPV_FORMAT_NODE_MAP) return;
    for (int k = 0; k < map.u.list->num; ++k)
        field(map.u.list->keys[k], map.u.list->values[k]);
}

template <typename F> void eachItem(const mpv_node& array, F&& item) {
    if (array.format != MPV_FORMAT_NODE_ARRAY) return;
    for (int i = 0; i < array.u.list->num; ++i)
        item(array.u.list->values[i]);
}

} // namespace

TrackLists readTracks(const mpv_node& list) {
    TrackLists lists;
    eachItem(list, [&](const mpv_node& t) {
        if (t.format != MPV_FORMAT_NODE_MAP) return;
        MediaTrack track;
        // Fields may come in any order, so the type is kept aside and the list chosen once the
        // whole map is read: type "sub", id 2 ends as subtitle track 2.
        QByteArray type;
        eachField(t, [&](const char* key, const mpv_node& v) {
            if (v.format == MPV_FORMAT_STRING) {
                if (qstrcmp(key, mpvname::TrackType) == 0) type = v.u.string;
                if (qstrcmp(key, mpvname::TrackTitle) == 0)
                    track.title = QString::fromUtf8(v.u.string);
                if (qstrcmp(key, mpvname::TrackLang) == 0)
                    track.language = QString::fromUtf8(v.u.string);
            } else if (v.format == MPV_FORMAT_INT64 && qstrcmp(key, mpvname::TrackId) == 0) {
                track.id = v.u.int64;
            } else if (v.format == MPV_FORMAT_FLAG) {
                if (qstrcmp(key, mpvname::TrackSelected) == 0) track.selected = v.u.flag != 0;
                if (qstrcmp(key, mpvname::TrackExternal) == 0) track.external = v.u.flag != 0;
            }
        });
        if (type == mpvname::TypeSub) lists.subtitles << track;
        if (type == mpvname::TypeAudio) lists.audio << track;
    });
    return lists;
}

QList<Chapter> readChapters(const mpv_node& list) {
    QList<Chapter> chapters;
    eachItem(list, [&](const mpv_node& c) {
        // Without this, an entry that is no map would still be appended below as a default
        // Chapter, since eachField just does nothing for it.
        if (c.format != MPV_FORMAT_NODE_MAP) return;
        Chapter chapter;
        eachField(c, [&](const char* key, const mpv_node& v) {
            if (v.format == MPV_FORMAT_STRING && qstrcmp(key, mpvname::ChapterTitle) == 0)
                chapter.title = QString::fromUtf8(v.u.string);
            else if (v.format == MPV_FORMAT_DOUBLE && qstrcmp(key, mpvname::ChapterTime) == 0)
                chapter.start = v.u.double_;
        });
        // Added even when title or time was absent.
        chapters << chapter;
    });
    return chapters;
}

std::int64_t loadedEntryId(const mpv_node& result) {
    std::int64_t id = -1;
    eachField(result, [&](const char* key, const mpv_node& v) {
        if (qstrcmp(key, mpvname::PlaylistEntryId) == 0 && v.format == MPV_FORMAT_INT64)
            id = v.u.int64;
    });
    return id;
}

} // namespace kes
