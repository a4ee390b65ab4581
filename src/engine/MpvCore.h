#pragma once
// Making an mpv core locked to local files, with the properties the engine follows.

#include <QString>
#include <cstdint>

struct mpv_handle;

namespace kes {

// The ids the followed properties are reported under.
enum class Followed : std::uint64_t {
    TimePos = 1,
    Duration,
    EofReached,
    Pause,
    AudioOutput,
    Mute,
    Tracks,
    SubtitleText,
    FrameDrops,
    DecoderDrops,
    Chapters
};

struct CoreSettings {
    enum class Audio { Device, None, WaveFile };
    Audio audio = Audio::Device;
    QString waveFile; // with Audio::WaveFile
    bool hardwareDecoding = true;
    bool log = false; // asks for mpv's log lines as events
};

// A started core, its wakeup callback not yet set; nullptr when libmpv is missing or
// refused any of the lock-down options (such a core would play more than local files).
// libmpv starts only while LC_NUMERIC is "C"; any thread may call this.
mpv_handle* makeCore(const CoreSettings& settings);

} // namespace kes
