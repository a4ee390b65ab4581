#pragma once
// Making an mpv core locked to local files, with the properties the engine follows.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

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
    QString waveFile;             // with Audio::WaveFile
    bool hardwareDecoding = true; // where a decoding device is there at all
    bool log = false;             // asks for mpv's log lines as events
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

// Where a hardware decoder would be reached: render nodes, and NVIDIA's own devices.
struct DecodingDevices {
    QString dri = QStringLiteral("/dev/dri");
    QString dev = QStringLiteral("/dev");
};

// The hwdec a core is given: "auto-safe" where some decoding device is there, else "no".
// Without one, trying each decoder API in turn (nvdec, vaapi, their copying forms, vdpau)
// holds the first picture back 4-16 ms, and ends in the same software decoding.
const char* hardwareDecoder(const DecodingDevices& where = {});

struct CoreOption {
    const char* name;
    QByteArray value;
    bool required = true; // a core that refuses it is not used
};

// Every option a core is started with, in the order they are set.
std::vector<CoreOption> coreOptions(const CoreSettings& settings,
                                    const DecodingDevices& devices = {});

// A started core, its wakeup callback not yet set; nullptr when libmpv is missing or
// refused any of the lock-down options (such a core would play more than local files).
// libmpv starts only while LC_NUMERIC is "C"; any thread may call this.
mpv_handle* makeCore(const CoreSettings& settings);

} // namespace kes
