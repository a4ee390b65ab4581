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
inline constexpr char ChapterList[] = "chapter-list";

// Properties that are put.
inline constexpr char Volume[] = "volume";
inline constexpr char AudioFilters[] = "af";
inline constexpr char SubtitleId[] = "sid";
inline constexpr char AudioId[] = "aid";
inline constexpr char TrackOff[] = "no";
inline constexpr char StreamOpenFilename[] = "stream-open-filename"; // inside the load hook
inline constexpr char Speed[] = "speed";
inline constexpr char AbLoopA[] = "ab-loop-a";
inline constexpr char AbLoopB[] = "ab-loop-b";
inline constexpr char SubDelay[] = "sub-delay";
inline constexpr char No[] = "no";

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
inline constexpr char OsdFont[] = "osd-font";
inline constexpr char PitchCorrection[] = "audio-pitch-correction";

// Commands and their arguments.
inline constexpr char LoadFile[] = "loadfile";
inline constexpr char Replace[] = "replace";
inline constexpr char Stop[] = "stop";
inline constexpr char Seek[] = "seek";
inline constexpr char AbsoluteExact[] = "absolute+exact";
inline constexpr char RelativeKeyframes[] = "relative+keyframes";
inline constexpr char SubAdd[] = "sub-add";
inline constexpr char Select[] = "select";
inline constexpr char Auto[] = "auto";
inline constexpr char FrameStep[] = "frame-step";
inline constexpr char FrameBackStep[] = "frame-back-step";
inline constexpr char ShowText[] = "show-text";
inline constexpr char ScreenshotToFile[] = "screenshot-to-file";
inline constexpr char ScreenshotVideo[] = "video"; // the video's own frame: no subtitles, no OSD
// The least OSD level a text shows at: 0, since the engine's own messages are off.
inline constexpr char ShowAlways[] = "0";

// Chapter list fields.
inline constexpr char ChapterTitle[] = "title";
inline constexpr char ChapterTime[] = "time";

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
// SDL reaches the same servers as the outputs before it, and beyond them only OSS and
// sndio; where neither is there it is left out (see deviceOutputs()).
inline constexpr char DeviceOutputsWithoutSdl[] = "pipewire,pulse,alsa,jack,null";

} // namespace kes::mpvname
