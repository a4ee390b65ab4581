#pragma once
// Every libmpv property, option, command and hook name the engine uses, in one place.

namespace kes::mpvname {

// Observed properties.
inline constexpr char TimePos[] = "time-pos";
inline constexpr char Duration[] = "duration";
inline constexpr char EofReached[] = "eof-reached";
inline constexpr char Pause[] = "pause";
inline constexpr char CurrentAudioOutput[] = "current-ao";
inline constexpr char Mute[] = "mute";
inline constexpr char TrackList[] = "track-list";
inline constexpr char SubText[] = "sub-text";
inline constexpr char FrameDropCount[] = "frame-drop-count";
inline constexpr char DecoderFrameDropCount[] = "decoder-frame-drop-count";

// Properties that are put.
inline constexpr char Volume[] = "volume";
inline constexpr char AudioFilters[] = "af";
inline constexpr char SubtitleId[] = "sid";
inline constexpr char AudioId[] = "aid";
inline constexpr char TrackOff[] = "no";
inline constexpr char StreamOpenFilename[] = "stream-open-filename"; // inside the load hook

// Options set before the core starts.
inline constexpr char VideoOutput[] = "vo";
inline constexpr char AudioOutput[] = "ao";
inline constexpr char PcmFile[] = "ao-pcm-file";
inline constexpr char AudioFormat[] = "audio-format";
inline constexpr char HrSeek[] = "hr-seek";
inline constexpr char HrSeekDemuxerOffset[] = "hr-seek-demuxer-offset";
inline constexpr char AudioClientName[] = "audio-client-name";
inline constexpr char Hwdec[] = "hwdec";
inline constexpr char HwdecAutoSafe[] = "auto-safe";
inline constexpr char HwdecNo[] = "no";
inline constexpr char SubCodepage[] = "sub-codepage";

// Commands and their arguments.
inline constexpr char LoadFile[] = "loadfile";
inline constexpr char Replace[] = "replace";
inline constexpr char Stop[] = "stop";
inline constexpr char Seek[] = "seek";
inline constexpr char AbsoluteExact[] = "absolute+exact";
inline constexpr char AbsoluteKeyframes[] = "absolute+keyframes";
inline constexpr char SubAdd[] = "sub-add";
inline constexpr char Select[] = "select";
inline constexpr char Auto[] = "auto";

// Track list fields.
inline constexpr char TrackId[] = "id";
inline constexpr char TrackType[] = "type";
inline constexpr char TrackTitle[] = "title";
inline constexpr char TrackLang[] = "lang";
inline constexpr char TrackSelected[] = "selected";
inline constexpr char TrackExternal[] = "external";
inline constexpr char TypeSub[] = "sub";
inline constexpr char TypeAudio[] = "audio";

// Reply fields and hooks.
inline constexpr char PlaylistEntryId[] = "playlist_entry_id";
inline constexpr char OnLoadHook[] = "on_load";

inline constexpr char VideoOutputRender[] = "libmpv";
inline constexpr char OutputNone[] = "null";
inline constexpr char OutputPcm[] = "pcm";
// mpv's own probing order, then silence: without a sound device an item still plays
// (and an audio-only one still ends) instead of failing.
inline constexpr char DeviceOutputs[] = "pipewire,pulse,alsa,jack,sdl,null";

} // namespace kes::mpvname
