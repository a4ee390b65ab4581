#include "engine/MpvEngine.h"

#include "engine/EngineLog.h"
#include "engine/ItemTracker.h"
#include "engine/MpvCore.h"
#include "engine/MpvLibrary.h"
#include "engine/MpvNames.h"
#include "engine/MpvNodes.h"
#include "engine/MpvPicture.h"
#include "engine/MpvSurface.h"
#include "engine/SubtitleFiles.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/Handover.h"
#include "shared/Numeric.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

#include <mpv/client.h>

namespace kes {

// mpv's own log and the steps of the engine's start go here.
Q_LOGGING_CATEGORY(kesEngine, "kes.engine", QtWarningMsg)

namespace {

const MpvLibrary& lib() {
    return *mpvLibrary(); // only called while a core exists, so the library is open
}

std::optional<double> doubleOf(const mpv_event_property& p) {
    if (p.format != MPV_FORMAT_DOUBLE) return std::nullopt;
    return *static_cast<double*>(p.data);
}

bool flagOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_FLAG && *static_cast<int*>(p.data) != 0;
}

} // namespace

// The core's events go to the item tracker, which says what the core is asked next.
struct MpvEngine::Impl final : ItemCore {
    MpvEngine* owner = nullptr;
    Options opt;
    mpv_handle* mpv = nullptr;
    ItemTracker item{*this};
    Handover receiver; // what mpv's threads hand over, and queued drains, die with it
    std::atomic_bool drainQueued{false};
    bool video = false;
    QPointer<QWidget> holder; // where the picture goes, once there is one
    bool holderPainted = false;
    QPointer<MpvSurface> glSurface; // made when the first item is put
    bool pictureFailed = false;

    bool muted = false;
    QList<MediaTrack> subtitleTracks;
    QList<MediaTrack> audioTracks;
    QString subText;
    // Drops of the item playing, and of the items before it.
    std::int64_t outputDrops = 0, decoderDrops = 0, earlierDrops = 0;
    QList<Chapter> chapterList;
    double speed = 1.0;
    double subDelay = 0;
    bool abLoop = false; // an A-B loop is set on the core
    std::int32_t replay = 0;
    // Screenshots asked and not answered yet, by their tag: a low nibble the tracker's own
    // tags never have.
    static constexpr std::uint64_t kShotTag = 0xF;
    std::uint64_t shotCount = 0;
    std::map<std::uint64_t, ScreenshotDone> shots;

    // The core is started after the window's first paint, or at once when an item is put,
    // on a thread of its own: loading libmpv and starting it take longer than anything else
    // at start-up, and meanwhile the window is shown and the picture's GL context made.
    enum class Core { NotYet, Starting, Made, Failed };
    Core core = Core::NotYet;
    std::future<mpv_handle*> coreComing;
    // Requests made before the core existed (volume, mute, the first item...), put to it
    // in order once it has started and the picture, if one is coming, has its core.
    std::vector<std::function<void()>> early;
    // Changing the output reopens the sound of the item playing, so the silent one is put
    // only between items.
    enum class AudioChoice { Probing, SilentNext, Silent };
    AudioChoice audioKept = AudioChoice::Probing;

    static void onWakeup(void* ctx);
    void drain();
    void handle(const mpv_event& e);
    void onReply(const mpv_event& e);
    void onProperty(Followed which, const mpv_event_property& p);
    void beginItem(const QString& newPath);
    void startCore();
    void coreArrived();
    void ensurePicture();
    void attachSurface();
    bool loadedOrEnded() const {
        return item.state() == EngineState::Playing || item.state() == EngineState::Ended;
    }
    // Runs a request on the core; before the core exists it waits for it.
    template <typename F> void whenCore(F&& request);
    void command(std::uint64_t userdata, std::initializer_list<const char*> args);
    void setFlag(const char* name, bool value);
    void setDouble(const char* name, double value);
    void setString(const char* name, const QByteArray& value);

    // What the tracker asks of the core.
    void opening() override;
    void load(std::uint64_t tag, const QString& path) override;
    void stop() override { command(ItemTracker::kUntagged, {mpvname::Stop}); }
    void ask(std::uint64_t tag, Value value) override;
    void seek(std::uint64_t tag, double seconds, Seek how) override;
    void setPause(bool paused) override { setFlag(mpvname::Pause, paused); }
    void addSubtitleFiles(const QString& path) override;
    void blankOpenName(std::uint64_t tag) override;
    void continueHook(std::uint64_t hook) override { lib().hook_continue(mpv, hook); }
    void repaint() override {
        if (glSurface) glSurface->update();
    }
};

void MpvEngine::Impl::onWakeup(void* ctx) {
    auto* d = static_cast<Impl*>(ctx);
    if (d->drainQueued.exchange(true)) return;
    d->receiver.put([d] { d->drain(); });
}

void MpvEngine::Impl::drain() {
    // Cleared first: a wakeup during the loop queues one more pass rather than being lost.
    drainQueued = false;
    const auto over = [this] {
        return item.state() == EngineState::Ended || item.state() == EngineState::Failed;
    };
    const bool wasOver = over();
    while (mpv) {
        mpv_event* e = lib().wait_event(mpv, 0);
        if (e->event_id == MPV_EVENT_NONE) break;
        handle(*e);
    }
    // Told after the loop: the handler may put the next item, which must not happen
    // while this item's events are still being read.
    if (!wasOver && over()) owner->itemEnded();
}

void MpvEngine::Impl::handle(const mpv_event& e) {
    switch (e.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        onReply(e);
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        onProperty(Followed(e.reply_userdata), *static_cast<mpv_event_property*>(e.data));
        break;
    case MPV_EVENT_START_FILE:
        item.started(static_cast<mpv_event_start_file*>(e.data)->playlist_entry_id);
        break;
    case MPV_EVENT_HOOK:
        item.hooked(static_cast<mpv_event_hook*>(e.data)->id);
        break;
    case MPV_EVENT_FILE_LOADED:
        item.loaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(e.data);
        item.ended(end->playlist_entry_id, end->reason == MPV_END_FILE_REASON_EOF);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        item.restarted();
        break;
    case MPV_EVENT_LOG_MESSAGE:
        if (opt.logSink) {
            const auto* m = static_cast<mpv_event_log_message*>(e.data);
            opt.logSink(QString::fromUtf8(m->prefix) + QStringLiteral(": ") +
                        QString::fromUtf8(m->text).trimmed());
        }
        break;
    default:
        break;
    }
}

void MpvEngine::Impl::onReply(const mpv_event& e) {
    if ((e.reply_userdata & 0xF) == kShotTag) {
        const auto it = shots.find(e.reply_userdata);
        if (it == shots.end()) return;
        ScreenshotDone done = std::move(it->second);
        shots.erase(it);
        if (done) done(e.error >= 0);
        return;
    }
    ItemTracker::Reply r;
    r.tag = e.reply_userdata;
    r.error = e.error;
    switch (ItemTracker::asked(r.tag)) {
    case ItemTracker::Asked::Nothing:
        return;
    case ItemTracker::Asked::Load:
        if (e.error >= 0) r.entry = loadedEntryId(static_cast<mpv_event_command*>(e.data)->result);
        break;
    case ItemTracker::Asked::Duration:
    case ItemTracker::Asked::TimePos:
        if (e.error >= 0) r.value = doubleOf(*static_cast<mpv_event_property*>(e.data));
        break;
    case ItemTracker::Asked::EofReached:
        if (e.error >= 0) r.value = flagOf(*static_cast<mpv_event_property*>(e.data)) ? 1 : 0;
        break;
    default:
        break;
    }
    item.replied(r);
}

void MpvEngine::Impl::onProperty(Followed which, const mpv_event_property& p) {
    switch (which) {
    case Followed::TimePos:
        item.timePosChanged(doubleOf(p));
        break;
    case Followed::Duration:
        item.durationChanged(doubleOf(p));
        break;
    case Followed::EofReached:
        item.eofChanged(flagOf(p));
        break;
    case Followed::Pause:
        item.pauseChanged(flagOf(p));
        break;
    case Followed::Mute:
        muted = flagOf(p);
        break;
    case Followed::SubtitleText:
        subText = p.format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char**>(p.data))
                                                : QString();
        break;
    case Followed::Chapters:
        chapterList = p.format == MPV_FORMAT_NODE ? readChapters(*static_cast<mpv_node*>(p.data))
                                                  : QList<Chapter>{};
        break;
    case Followed::Tracks: {
        TrackLists lists;
        if (p.format == MPV_FORMAT_NODE) lists = readTracks(*static_cast<mpv_node*>(p.data));
        subtitleTracks = std::move(lists.subtitles);
        audioTracks = std::move(lists.audio);
        break;
    }
    case Followed::FrameDrops:
    case Followed::DecoderDrops: {
        std::int64_t& count = which == Followed::FrameDrops ? outputDrops : decoderDrops;
        const std::int64_t now =
            p.format == MPV_FORMAT_INT64 ? *static_cast<std::int64_t*>(p.data) : 0;
        // mpv counts from zero again for each item.
        if (now < count) earlierDrops += count;
        count = now;
        break;
    }
    case Followed::AudioOutput:
        // No sound device answered, so every later item would probe them all again: keep
        // the silent output for the rest of the run, from the next item on.
        if (audioKept == AudioChoice::Probing && p.format == MPV_FORMAT_STRING &&
            qstrcmp(*static_cast<char**>(p.data), mpvname::OutputNone) == 0)
            audioKept = AudioChoice::SilentNext;
        break;
    }
}

void MpvEngine::Impl::beginItem(const QString& newPath) {
    chapterList.clear();
    // The loop points are the core's, not the item's: they would hold for the next one.
    if (abLoop) {
        abLoop = false;
        setString(mpvname::AbLoopA, mpvname::No);
        setString(mpvname::AbLoopB, mpvname::No);
    }
    const bool playable = !newPath.isEmpty() && MpvEngine::isPlayableLocalFile(newPath);
    if (playable && core == Core::NotYet) {
        // The GL driver first: the dynamic loader takes one library at a time, and while
        // libmpv's two hundred load after it, the picture's GL context is made beside them
        // rather than after both.
        ensurePicture();
        startCore();
    }
    item.put(newPath, playable && core != Core::Failed);
}

void MpvEngine::Impl::opening() {
    ensurePicture();
    if (audioKept == AudioChoice::SilentNext) {
        audioKept = AudioChoice::Silent;
        setString(mpvname::AudioOutput, mpvname::OutputNone);
    }
}

void MpvEngine::Impl::load(std::uint64_t tag, const QString& path) {
    // The name's own bytes: a GBK name shows as Chinese text but opens as GBK.
    const QByteArray file = localPath(path);
    qCDebug(kesEngine) << "item: load put";
    command(tag, {mpvname::LoadFile, file.constData(), mpvname::Replace});
}

void MpvEngine::Impl::ask(std::uint64_t tag, Value value) {
    const bool isFlag = value == Value::EofReached;
    const char* name = value == Value::Duration  ? mpvname::Duration
                       : value == Value::TimePos ? mpvname::TimePos
                                                 : mpvname::EofReached;
    lib().get_property_async(mpv, tag, name, isFlag ? MPV_FORMAT_FLAG : MPV_FORMAT_DOUBLE);
}

void MpvEngine::Impl::seek(std::uint64_t tag, double seconds, Seek how) {
    const QByteArray amount = QByteArray::number(seconds, 'f', 6);
    // Only a relative step chooses its key frame by the direction it goes.
    command(tag, {mpvname::Seek, amount.constData(),
                  how == Seek::Exact ? mpvname::AbsoluteExact : mpvname::RelativeKeyframes});
}

void MpvEngine::Impl::addSubtitleFiles(const QString& path) {
    bool first = true;
    for (const QString& file : subtitleFilesBeside(path)) {
        // Checked like the clip: only a readable regular file reaches mpv.
        if (!MpvEngine::isPlayableLocalFile(file)) continue;
        const QByteArray name = localPath(file);
        command(ItemTracker::kUntagged,
                {mpvname::SubAdd, name.constData(), first ? mpvname::Select : mpvname::Auto});
        first = false;
    }
}

void MpvEngine::Impl::blankOpenName(std::uint64_t tag) {
    const char* nothing = "";
    lib().set_property_async(mpv, tag, mpvname::StreamOpenFilename, MPV_FORMAT_STRING, &nothing);
}

void MpvEngine::Impl::ensurePicture() {
    if (!video || glSurface || pictureFailed || !holder || core == Core::Failed) return;
    glSurface = startPicture(holder, [this] { return item.showsItem(); });
    qCDebug(kesEngine) << "picture: surface made";
    // Otherwise it is given the core when the core arrives.
    if (mpv) attachSurface();
}

void MpvEngine::Impl::attachSurface() {
    if (!attachPicture(glSurface, holder, mpv)) {
        // No picture then, but items still play rather than fail.
        pictureFailed = true;
        return;
    }
    qCDebug(kesEngine) << "picture: render context made";
    // Before any load: the output is made when an item opens, and needs the render context.
    setString(mpvname::VideoOutput, mpvname::VideoOutputRender);
}

template <typename F> void MpvEngine::Impl::whenCore(F&& request) {
    if (mpv)
        request();
    else if (core != Core::Failed)
        early.emplace_back(std::forward<F>(request));
}

void MpvEngine::Impl::command(std::uint64_t userdata, std::initializer_list<const char*> args) {
    std::vector<QByteArray> words(args.begin(), args.end());
    whenCore([this, userdata, words = std::move(words)] {
        std::vector<const char*> argv;
        for (const QByteArray& a : words)
            argv.push_back(a.constData());
        argv.push_back(nullptr);
        lib().command_async(mpv, userdata, argv.data());
    });
}

void MpvEngine::Impl::setFlag(const char* name, bool value) {
    whenCore([this, name, value] {
        int flag = value ? 1 : 0;
        lib().set_property_async(mpv, ItemTracker::kUntagged, name, MPV_FORMAT_FLAG, &flag);
    });
}

void MpvEngine::Impl::setDouble(const char* name, double value) {
    whenCore([this, name, value] {
        double v = value;
        lib().set_property_async(mpv, ItemTracker::kUntagged, name, MPV_FORMAT_DOUBLE, &v);
    });
}

void MpvEngine::Impl::setString(const char* name, const QByteArray& value) {
    whenCore([this, name, value] {
        const char* text = value.constData();
        lib().set_property_async(mpv, ItemTracker::kUntagged, name, MPV_FORMAT_STRING, &text);
    });
}

MpvEngine::MpvEngine() : MpvEngine(Options{}) {}

MpvEngine::MpvEngine(Options options) : d(std::make_unique<Impl>()) {
    d->owner = this;
    d->opt = std::move(options);
    if (!d->opt.logSink && kesEngine().isDebugEnabled())
        d->opt.logSink = [](const QString& line) { qCDebug(kesEngine).noquote() << line; };
    d->video = d->opt.video == Options::Video::Window && windowSystemDraws();
    // Started once the window has been painted, so an idle start-up does not wait for the
    // loader. Without a window, at the first turn.
    QTimer::singleShot(0, &d->receiver, [impl = d.get()] {
        if (!impl->holder || impl->holderPainted) impl->startCore();
    });
}

void MpvEngine::Impl::startCore() {
    if (core != Core::NotYet) return;
    core = Core::Starting;
    CoreSettings settings;
    settings.audio = opt.audio;
    settings.waveFile = opt.waveFile;
    settings.hardwareDecoding = opt.hardwareDecoding;
    settings.log = bool(opt.logSink);
    // libmpv refuses to start under a locale that writes numbers with a comma, and Qt sets
    // the user's locale when its application object is made. Set on this thread: the
    // locale is shared by all of them.
    std::setlocale(LC_NUMERIC, "C");
    qCDebug(kesEngine) << "core: starting";
    coreComing = std::async(std::launch::async, [this, settings] {
        mpv_handle* h = makeCore(settings);
        qCDebug(kesEngine) << (h ? "core: started" : "core: failed");
        receiver.put([this] { coreArrived(); });
        return h;
    });
}

void MpvEngine::Impl::coreArrived() {
    if (core != Core::Starting) return;
    mpv = coreComing.get();
    core = mpv ? Core::Made : Core::Failed;
    qCDebug(kesEngine) << "core: arrived";
    std::vector<std::function<void()>> waiting;
    waiting.swap(early);
    if (!mpv) {
        if (glSurface) takeDownPicture(holder);
        pictureFailed = true;
        // The item put meanwhile cannot open after all.
        if (item.state() == EngineState::Opening) {
            item.put(item.path(), false);
            owner->itemEnded();
        }
        return;
    }
    lib().set_wakeup_callback(mpv, &Impl::onWakeup, this);
    if (glSurface) attachSurface();
    for (auto& request : waiting)
        request();
    Impl::onWakeup(this); // anything queued before the callback was there
}

MpvEngine::~MpvEngine() {
    // A core still starting is waited for, so that it can be ended like any other.
    if (d->coreComing.valid()) d->mpv = d->coreComing.get();
    if (!d->mpv) return;
    // No callback may reach the engine from here on; mpv serialises this with them.
    lib().set_wakeup_callback(d->mpv, nullptr, nullptr);
    if (d->glSurface) d->glSurface->release();
    lib().terminate_destroy(d->mpv);
    d->mpv = nullptr;
}

bool MpvEngine::isPlayableLocalFile(const QString& path) {
    // A NUL would cut the name short on its way to mpv; "/" first rules out URLs,
    // protocols, "-" and Qt's ":/" resources.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return false;
    return isLocalFile(path) && ::access(localPath(path).constData(), R_OK) == 0;
}

void MpvEngine::setMediaPath(const QString& path) {
    // The callers put the same path twice in a row before starting it; reloading would
    // restart the open and could make the item look ended.
    if (path == d->item.path() && d->item.state() == EngineState::Opening) return;
    d->beginItem(path);
}

QString MpvEngine::MediaPath() const {
    return d->item.path();
}

void MpvEngine::Start() {
    if (d->item.state() == EngineState::Empty) fail(FailCode::General, QStringLiteral("no item"));
    // An ended item stays at its end so the playlist moves on; a failed one counts as ended.
    d->item.start();
}

double MpvEngine::ClipLength() const {
    return d->item.clipLength();
}

double MpvEngine::Position() const {
    return d->item.position();
}

void MpvEngine::setPosition(double seconds) {
    d->item.setPosition(seconds);
}

void MpvEngine::setVolume(std::int32_t hundredthsDb) {
    d->setDouble(mpvname::Volume, volumeToMpv(std::clamp(hundredthsDb, -10000, 0)));
}

void MpvEngine::setBalance(std::int32_t balance) {
    if (balance == 0) {
        d->setString(mpvname::AudioFilters, QByteArray());
        return;
    }
    const ChannelGains g = balanceGains(std::clamp(balance, -10000, 10000));
    const QByteArray filter =
        "lavfi=[aformat=sample_fmts=flt:channel_layouts=stereo,pan=stereo|c0=" +
        QByteArray::number(g.left, 'g', 17) + "*c0|c1=" + QByteArray::number(g.right, 'g', 17) +
        "*c1]";
    d->setString(mpvname::AudioFilters, filter);
}

void MpvEngine::setReplaySwitch(std::int32_t value) {
    // The replay tick rewinds through Position by itself; the engine only keeps the value.
    d->replay = value;
}

std::int32_t MpvEngine::replaySwitch() const {
    return d->replay;
}

EngineState MpvEngine::state() const {
    return d->item.state();
}

void MpvEngine::setPaused(bool paused) {
    d->item.setPaused(paused);
}

bool MpvEngine::isPaused() const {
    return d->item.isPaused();
}

void MpvEngine::setMuted(bool muted) {
    d->setFlag(mpvname::Mute, muted);
    d->muted = muted;
}

bool MpvEngine::isMuted() const {
    return d->muted;
}

void MpvEngine::seekBy(double seconds, SeekMode mode) {
    d->item.seekBy(seconds, mode);
}

std::uint64_t MpvEngine::itemNumber() const {
    return d->item.itemNumber();
}

std::uint64_t MpvEngine::seekCount() const {
    return d->item.seekCount();
}

QString MpvEngine::shownSubtitle() const {
    return d->loadedOrEnded() ? d->subText : QString();
}

QList<MediaTrack> MpvEngine::tracks(TrackKind kind) const {
    if (!d->loadedOrEnded()) return {};
    return kind == TrackKind::Subtitle ? d->subtitleTracks : d->audioTracks;
}

void MpvEngine::selectTrack(TrackKind kind, std::int64_t id) {
    const char* name = kind == TrackKind::Subtitle ? mpvname::SubtitleId : mpvname::AudioId;
    d->setString(name, id > 0 ? QByteArray::number(qlonglong(id)) : QByteArray(mpvname::TrackOff));
    // Shown at once; mpv's own list follows.
    auto& list = kind == TrackKind::Subtitle ? d->subtitleTracks : d->audioTracks;
    for (MediaTrack& t : list)
        t.selected = t.id == id;
}

std::int64_t MpvEngine::droppedFrames() const {
    return d->earlierDrops + d->outputDrops + d->decoderDrops;
}

void MpvEngine::setSpeed(double factor) {
    if (!std::isfinite(factor) || factor <= 0) return;
    d->speed = factor;
    d->setDouble(mpvname::Speed, factor);
}

double MpvEngine::speed() const {
    return d->speed;
}

void MpvEngine::saveScreenshot(const QString& path, ScreenshotDone done) {
    if (!d->loadedOrEnded() || d->core == Impl::Core::Failed) {
        if (done) done(false);
        return;
    }
    const QByteArray file = QFile::encodeName(path);
    // The core answers once the file is written, or with an error when it could not be.
    const std::uint64_t tag = (++d->shotCount << 4) | Impl::kShotTag;
    d->shots.emplace(tag, std::move(done));
    d->command(tag, {mpvname::ScreenshotToFile, file.constData(), mpvname::ScreenshotVideo});
}

void MpvEngine::setAbLoop(double a, double b) {
    const auto point = [](double s) {
        return s < 0 || !std::isfinite(s) ? QByteArray(mpvname::No) : QByteArray::number(s, 'f', 6);
    };
    d->abLoop = a >= 0 || b >= 0;
    d->setString(mpvname::AbLoopA, point(a));
    d->setString(mpvname::AbLoopB, point(b));
}

void MpvEngine::stepFrame(bool forward) {
    if (d->item.state() != EngineState::Playing) return;
    d->command(ItemTracker::kUntagged, {forward ? mpvname::FrameStep : mpvname::FrameBackStep});
    d->item.stepped();
}

void MpvEngine::setSubtitleDelay(double seconds) {
    if (!std::isfinite(seconds)) return;
    d->subDelay = seconds;
    d->setDouble(mpvname::SubDelay, seconds);
}

double MpvEngine::subtitleDelay() const {
    return d->subDelay;
}

void MpvEngine::showText(const QString& text, int milliseconds) {
    const QByteArray utf8 = text.toUtf8();
    const QByteArray ms = QByteArray::number(std::max(0, milliseconds));
    // An argument array: mpv expands no ${...} in it, so a file name shows as it is.
    d->command(ItemTracker::kUntagged,
               {mpvname::ShowText, utf8.constData(), ms.constData(), mpvname::ShowAlways});
}

QList<Chapter> MpvEngine::chapters() const {
    if (!d->loadedOrEnded()) return {};
    return d->chapterList;
}

bool MpvEngine::rendersVideo() const {
    return d->video && d->core != Impl::Core::Failed;
}

QWidget* MpvEngine::makeSurface(QWidget* parent) {
    auto* area = new QWidget(parent);
    if (!rendersVideo()) {
        // Nothing to draw into: a stand-in that only keeps the geometry.
        area->hide();
        return area;
    }
    d->holder = area;
    area->show();
    afterFirstPaint(area, [impl = d.get()] {
        qCDebug(kesEngine) << "window: video area painted";
        impl->holderPainted = true;
        impl->startCore();
    });
    return area;
}

} // namespace kes
