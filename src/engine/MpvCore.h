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

// Where SDL's own sound outputs would look for a device the others do not try.
struct SdlOnlyDevices {
    QString oss = QStringLiteral("/dev/dsp");
    QString sndio = QStringLiteral("/tmp/sndio");
};

// The sound outputs a core tries in turn. SDL is tried only where it could reach a device
// the others cannot, or is asked for by name: on a machine without any sound device its
// refusal alone costs a tenth of a second before the first item's picture shows.
const char* deviceOutputs(const SdlOnlyDevices& where = {});

// A started core, its wakeup callback not yet set; nullptr when libmpv is missing or
// refused any of the lock-down options (such a core would play more than local files).
// libmpv starts only while LC_NUMERIC is "C"; any thread may call this.
mpv_handle* makeCore(const CoreSettings& settings);

} // namespace kes
