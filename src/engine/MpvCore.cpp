#include "engine/MpvCore.h"

#include "engine/EngineLog.h"
#include "engine/MpvLibrary.h"
#include "engine/MpvNames.h"

#include <QFile>
#include <QFileInfo>
#include <glob.h>

namespace kes {

namespace {

// Without these libmpv runs scripts, fetches through youtube-dl, reads config files and
// resumes old positions. Protocol whitelists keep demuxers from opening anything remote.
constexpr const char* kLockDown[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},
    {"input-ipc-server", ""},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"autoload-files", "no"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"stream-lavf-o", "protocol_whitelist=file"},
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    {"idle", "yes"},
    {"keep-open", "always"},
    // mpv's own pause at the end races with the next loadfile: the new item loaded paused
    // and the playlist stalled. The end is told by eof-reached, not by pausing.
    {"keep-open-pause", "no"},
    {"osd-level", "0"},
};

} // namespace

const char* deviceOutputs(const SdlOnlyDevices& where) {
    const bool sdlReachesMore = QFileInfo::exists(where.oss) || QFileInfo::exists(where.sndio) ||
                                qEnvironmentVariableIsSet("AUDIODEVICE") ||
                                qEnvironmentVariableIsSet("SDL_AUDIODRIVER");
    return sdlReachesMore ? mpvname::DeviceOutputs : mpvname::DeviceOutputsWithoutSdl;
}

const char* hardwareDecoder(const DecodingDevices& where) {
    // Matched by name alone: device nodes, and links to them, count alike.
    const auto any = [](const QString& folder, const char* pattern) {
        const QByteArray names = QFile::encodeName(folder) + '/' + pattern;
        glob_t found{};
        const bool some = ::glob(names.constData(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        ::globfree(&found);
        return some;
    };
    const bool device =
        any(where.dri, "renderD*") || any(where.dri, "card*") || any(where.dev, "nvidia*");
    return device ? mpvname::HwdecAutoSafe : mpvname::HwdecNo;
}

std::vector<CoreOption> coreOptions(const CoreSettings& settings, const DecodingDevices& devices) {
    std::vector<CoreOption> all;
    for (const auto& kv : kLockDown)
        all.push_back({kv[0], kv[1]});
    using Audio = CoreSettings::Audio;
    all.push_back({mpvname::AudioOutput, settings.audio == Audio::None       ? mpvname::OutputNone
                                         : settings.audio == Audio::WaveFile ? mpvname::OutputPcm
                                                                             : deviceOutputs()});
    if (settings.audio == Audio::WaveFile)
        all.push_back({mpvname::PcmFile, QFile::encodeName(settings.waveFile)});
    // Switched to the render API once the picture has its GL context.
    all.push_back({mpvname::VideoOutput, mpvname::OutputNone});
    all.push_back({mpvname::AudioFormat, "float"});
    all.push_back({mpvname::HrSeek, "yes"});
    all.push_back({mpvname::HrSeekDemuxerOffset, "1.5"});
    all.push_back({mpvname::AudioClientName, "Kestrunedirodeze", false});
    all.push_back({mpvname::PitchCorrection, "yes"});
    // mpv's own OSD font has no Chinese; fontconfig falls back when this one is missing.
    all.push_back({mpvname::OsdFont, "Noto Sans CJK SC", false});
    // Hardware decoding where a safe decoder answers, software otherwise.
    all.push_back({mpvname::Hwdec,
                   settings.hardwareDecoding ? hardwareDecoder(devices) : mpvname::HwdecNo, false});
    return all;
}

mpv_handle* makeCore(const CoreSettings& settings) {
    const MpvLibrary* lib = mpvLibrary();
    if (!lib) return nullptr;
    qCDebug(kesEngine) << "core: libmpv loaded";
    mpv_handle* h = lib->create();
    if (!h) return nullptr;
    bool ok = true;
    for (const CoreOption& o : coreOptions(settings))
        ok = ok && (lib->set_option_string(h, o.name, o.value.constData()) >= 0 || !o.required);
    // An engine whose lock-down did not take plays nothing rather than everything.
    if (!ok || lib->initialize(h) < 0) {
        lib->terminate_destroy(h);
        return nullptr;
    }
    using Audio = CoreSettings::Audio;
    const auto follow = [&](Followed id, const char* name, mpv_format format) {
        lib->observe_property(h, std::uint64_t(id), name, format);
    };
    follow(Followed::TimePos, mpvname::TimePos, MPV_FORMAT_DOUBLE);
    follow(Followed::Duration, mpvname::Duration, MPV_FORMAT_DOUBLE);
    follow(Followed::EofReached, mpvname::EofReached, MPV_FORMAT_FLAG);
    follow(Followed::Pause, mpvname::Pause, MPV_FORMAT_FLAG);
    follow(Followed::Mute, mpvname::Mute, MPV_FORMAT_FLAG);
    follow(Followed::Tracks, mpvname::TrackList, MPV_FORMAT_NODE);
    follow(Followed::SubtitleText, mpvname::SubText, MPV_FORMAT_STRING);
    follow(Followed::FrameDrops, mpvname::FrameDropCount, MPV_FORMAT_INT64);
    follow(Followed::DecoderDrops, mpvname::DecoderFrameDropCount, MPV_FORMAT_INT64);
    follow(Followed::Chapters, mpvname::ChapterList, MPV_FORMAT_NODE);
    if (settings.audio == Audio::Device)
        follow(Followed::AudioOutput, mpvname::CurrentAudioOutput, MPV_FORMAT_STRING);
    lib->hook_add(h, 0, mpvname::OnLoadHook, 0);
    if (settings.log) lib->request_log_messages(h, "v");
    return h;
}

} // namespace kes
