#pragma once
// Reading the structured values mpv reports: the track list, the chapter list and a
// loadfile's reply.

#include "engine/MediaEngine.h"

#include <QList>
#include <cstdint>

struct mpv_node;

namespace kes {

struct TrackLists {
    QList<MediaTrack> subtitles;
    QList<MediaTrack> audio;
};
// Entries of other kinds and fields of other types are passed over.
TrackLists readTracks(const mpv_node& list);
QList<Chapter> readChapters(const mpv_node& list);
// The playlist entry a loadfile made; -1 when the reply does not say.
std::int64_t loadedEntryId(const mpv_node& result);

} // namespace kes
