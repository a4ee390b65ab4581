#include "engine/MpvEngine.h"

#include "engine/MpvLibrary.h"
#include "engine/MpvNames.h"
#include "engine/MpvSurface.h"
#include "engine/SubtitleFiles.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/Numeric.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <functional>
#include <malloc.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace kes {

namespace {

// mpv's own log, off by default: QT_LOGGING_RULES="kes.engine.debug=true".
Q_LOGGING_CATEGORY(kesEngine, "kes.engine", QtWarningMsg)

// Reply tags: the low four bits say what was asked, the rest which item asked it, so
// a reply that comes back after another item was put is recognised and dropped.
enum Tag : std::uint64_t { TagNone, TagLoad, TagSeek, TagDuration, TagTimePos, TagEof, TagHook };
enum Observed : std::uint64_t {
    ObsTimePos = 1,
    ObsDuration,
    ObsEof,
    ObsPause,
    ObsAudioOut,
    ObsMute,
    ObsTracks,
    ObsSubText,
    ObsFrameDrops,
    ObsDecoderDrops,
    ObsChapters
};

constexpr std::uint64_t tagged(std::uint64_t generation, Tag t) {
    return (generation << 4) | t;
}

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

// Runs its job once, at the turn after the watched widget is first painted, so that the
// painted window reaches the screen first.
class FirstPaint final : public QObject {
  public:
    FirstPaint(QObject* parent, std::function<void()> job)
        : QObject(parent), m_job(std::move(job)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && m_job) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_job, {}));
        }
        return false;
    }

  private:
    std::function<void()> m_job;
};

const MpvLibrary& lib() {
    return *mpvLibrary(); // only called while a core exists, so the library is open
}

// Whether GL is worth trying at all; whether it works is found out when the picture is
// first needed, so starting up never loads the GL driver.
bool windowSystemDraws() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

struct MpvEngine::Impl {
    MpvEngine* owner = nullptr;
    Options opt;
    mpv_handle* mpv = nullptr;
    QObject receiver; // queued drains die with it
    std::atomic_bool drainQueued{false};
    bool video = false;
    QPointer<QWidget> holder; // where the picture goes, once there is one
    bool holderPainted = false;
    QPointer<MpvSurface> glSurface; // made when the first item is put
    bool pictureFailed = false;

    QString path;
    EngineState state = EngineState::Empty;
    std::uint64_t generation = 0;
    std::int64_t entryId = -1; // mpv's playlist entry of the current item, once known

    // Last values mpv reported; they belong to the current item only once it has loaded.
    double duration = 0;
    double timePos = 0;
    bool eof = false;
    bool paused = false;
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

    double kept = 0; // the position reported while playing
    std::optional<double> pendingSeek;
    int seeksInFlight = 0;
    bool awaitingRestart = false; // time-pos still describes the place before a seek
    bool timePosFresh = false;    // time-pos was reported after the last seek landed

    std::int64_t lastStarted = -1;
    std::int64_t lastLoaded = -1;
    QSet<std::int64_t> ourEntries; // every entry a loadfile of ours created
    std::uint64_t pendingHook = 0;
    std::int32_t replay = 0;
    // The core is made after the window's first paint, or at once when an item is put.
    enum class Core { NotYet, Made, Failed };
    Core core = Core::NotYet;
    // Requests made before the core existed (volume, mute...), put to it in order.
    std::vector<std::function<void()>> early;
    // Changing the output reopens the sound of the item playing, so the silent one is put
    // only between items.
    enum class AudioChoice { Probing, SilentNext, Silent };
    AudioChoice audioKept = AudioChoice::Probing;

    static void onWakeup(void* ctx);
    void drain();
    void handle(const mpv_event& e);
    void onReply(const mpv_event& e);
    void onProperty(std::uint64_t which, const mpv_event_property& p);
    void onEnd(const mpv_event_end_file& end);
    void onLoaded();
    void settle();
    void beginItem(const QString& newPath);
    void ensureCore();
    void makeCore();
    void ensurePicture();
    // Runs a request on the core; before the core exists it waits for it.
    template <typename F> void whenCore(F&& request);
    void issueSeek(double seconds, const char* how = mpvname::AbsoluteExact);
    void command(std::uint64_t userdata, std::initializer_list<const char*> args);
    void setFlag(const char* name, bool value);
    void setDouble(const char* name, double value);
    void setString(const char* name, const QByteArray& value);
    void repaint();
    void readTracks(const mpv_node& list);
    void readChapters(const mpv_node& list);
    void addSubtitleFiles();
};

void MpvEngine::Impl::onWakeup(void* ctx) {
    auto* d = static_cast<Impl*>(ctx);
    if (d->drainQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        &d->receiver, [d] { d->drain(); }, Qt::QueuedConnection);
}

void MpvEngine::Impl::drain() {
    // Cleared first: a wakeup during the loop queues one more pass rather than being lost.
    drainQueued = false;
    const auto over = [this] {
        return state == EngineState::Ended || state == EngineState::Failed;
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
        onProperty(e.reply_userdata, *static_cast<mpv_event_property*>(e.data));
        break;
    case MPV_EVENT_START_FILE:
        lastStarted = static_cast<mpv_event_start_file*>(e.data)->playlist_entry_id;
        break;
    case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<mpv_event_hook*>(e.data);
        if (ourEntries.contains(lastStarted)) {
            lib().hook_continue(mpv, hook->id);
        } else {
            // An entry mpv made itself, from a playlist inside a "video" file: it may name
            // anything, so it gets nothing to open. Continue once the name is replaced.
            pendingHook = hook->id;
            const char* nothing = "";
            lib().set_property_async(mpv, tagged(generation, TagHook), mpvname::StreamOpenFilename,
                                     MPV_FORMAT_STRING, &nothing);
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        lastLoaded = lastStarted;
        if (lastLoaded == entryId && state == EngineState::Opening) onLoaded();
        break;
    case MPV_EVENT_END_FILE:
        onEnd(*static_cast<mpv_event_end_file*>(e.data));
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (awaitingRestart && seeksInFlight == 0) {
            awaitingRestart = false;
            // mpv reports where a seek landed only with the next frame, and a seek to or
            // past the end leaves eof-reached unchanged: ask for both.
            lib().get_property_async(mpv, tagged(generation, TagTimePos), mpvname::TimePos,
                                     MPV_FORMAT_DOUBLE);
            lib().get_property_async(mpv, tagged(generation, TagEof), mpvname::EofReached,
                                     MPV_FORMAT_FLAG);
        }
        settle();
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
    const std::uint64_t gen = e.reply_userdata >> 4;
    const auto tag = Tag(e.reply_userdata & 0xF);
    if (tag == TagHook) {
        lib().hook_continue(mpv, pendingHook);
        return;
    }
    if (tag == TagLoad && e.error >= 0) {
        std::int64_t id = -1;
        const mpv_node& r = static_cast<mpv_event_command*>(e.data)->result;
        for (int i = 0; r.format == MPV_FORMAT_NODE_MAP && i < r.u.list->num; ++i)
            if (qstrcmp(r.u.list->keys[i], mpvname::PlaylistEntryId) == 0 &&
                r.u.list->values[i].format == MPV_FORMAT_INT64)
                id = r.u.list->values[i].u.int64;
        // Recorded for every generation: an older entry of ours that mpv still starts
        // before the newer one replaces it must pass the load hook.
        if (id >= 0) {
            ourEntries.insert(id);
            // Ids only grow; entries this old were replaced long ago.
            ourEntries.removeIf([id](std::int64_t old) { return old < id - 64; });
        }
        if (gen != generation || state != EngineState::Opening) return;
        entryId = id;
        if (id < 0) { // an item whose events cannot be told apart is not played
            state = EngineState::Failed;
            command(TagNone, {mpvname::Stop});
            repaint();
        } else if (id == lastLoaded) {
            onLoaded();
        }
        return;
    }
    if (gen != generation) return;
    switch (tag) {
    case TagLoad: // refused by mpv
        if (state == EngineState::Opening) state = EngineState::Failed;
        repaint();
        break;
    case TagSeek:
        seeksInFlight = std::max(0, seeksInFlight - 1);
        // A refused seek brings no restart to wait for.
        if (e.error < 0 && seeksInFlight == 0) awaitingRestart = false;
        settle();
        break;
    case TagDuration:
    case TagTimePos:
    case TagEof: {
        if (e.error < 0) break;
        const Observed which = tag == TagDuration  ? ObsDuration
                               : tag == TagTimePos ? ObsTimePos
                                                   : ObsEof;
        onProperty(which, *static_cast<mpv_event_property*>(e.data));
        break;
    }
    default:
        break;
    }
}

void MpvEngine::Impl::onProperty(std::uint64_t which, const mpv_event_property& p) {
    const bool isDouble = p.format == MPV_FORMAT_DOUBLE;
    const bool isFlag = p.format == MPV_FORMAT_FLAG;
    switch (which) {
    case ObsTimePos:
        // Until a seek has landed, time-pos still tells where playback was before it.
        if (isDouble && !awaitingRestart) {
            timePos = *static_cast<double*>(p.data);
            timePosFresh = true;
        }
        break;
    case ObsDuration:
        duration = isDouble ? *static_cast<double*>(p.data) : 0.0;
        break;
    case ObsEof:
        if (!awaitingRestart) eof = isFlag && *static_cast<int*>(p.data) != 0;
        break;
    case ObsPause:
        paused = isFlag && *static_cast<int*>(p.data) != 0;
        break;
    case ObsMute:
        muted = isFlag && *static_cast<int*>(p.data) != 0;
        break;
    case ObsSubText:
        subText = p.format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char**>(p.data))
                                                : QString();
        break;
    case ObsChapters:
        chapterList.clear();
        if (p.format == MPV_FORMAT_NODE) readChapters(*static_cast<mpv_node*>(p.data));
        break;
    case ObsTracks:
        if (p.format == MPV_FORMAT_NODE)
            readTracks(*static_cast<mpv_node*>(p.data));
        else
            subtitleTracks.clear(), audioTracks.clear();
        break;
    case ObsFrameDrops:
    case ObsDecoderDrops: {
        std::int64_t& count = which == ObsFrameDrops ? outputDrops : decoderDrops;
        const std::int64_t now =
            p.format == MPV_FORMAT_INT64 ? *static_cast<std::int64_t*>(p.data) : 0;
        // mpv counts from zero again for each item.
        if (now < count) earlierDrops += count;
        count = now;
        break;
    }
    case ObsAudioOut:
        // No sound device answered, so every later item would probe them all again: keep
        // the silent output for the rest of the run, from the next item on.
        if (audioKept == AudioChoice::Probing && p.format == MPV_FORMAT_STRING &&
            qstrcmp(*static_cast<char**>(p.data), mpvname::OutputNone) == 0)
            audioKept = AudioChoice::SilentNext;
        break;
    default:
        break;
    }
    settle();
}

void MpvEngine::Impl::readTracks(const mpv_node& list) {
    subtitleTracks.clear();
    audioTracks.clear();
    if (list.format != MPV_FORMAT_NODE_ARRAY) return;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& t = list.u.list->values[i];
        if (t.format != MPV_FORMAT_NODE_MAP) continue;
        MediaTrack track;
        QByteArray type;
        for (int k = 0; k < t.u.list->num; ++k) {
            const char* key = t.u.list->keys[k];
            const mpv_node& v = t.u.list->values[k];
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
        }
        if (type == mpvname::TypeSub) subtitleTracks << track;
        if (type == mpvname::TypeAudio) audioTracks << track;
    }
}

void MpvEngine::Impl::readChapters(const mpv_node& list) {
    if (list.format != MPV_FORMAT_NODE_ARRAY) return;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& c = list.u.list->values[i];
        if (c.format != MPV_FORMAT_NODE_MAP) continue;
        Chapter chapter;
        for (int k = 0; k < c.u.list->num; ++k) {
            const char* key = c.u.list->keys[k];
            const mpv_node& v = c.u.list->values[k];
            if (v.format == MPV_FORMAT_STRING && qstrcmp(key, mpvname::ChapterTitle) == 0)
                chapter.title = QString::fromUtf8(v.u.string);
            else if (v.format == MPV_FORMAT_DOUBLE && qstrcmp(key, mpvname::ChapterTime) == 0)
                chapter.start = v.u.double_;
        }
        chapterList << chapter;
    }
}

void MpvEngine::Impl::addSubtitleFiles() {
    bool first = true;
    for (const QString& file : subtitleFilesBeside(path)) {
        // Checked like the clip: only a readable regular file reaches mpv.
        if (!MpvEngine::isPlayableLocalFile(file)) continue;
        const QByteArray name = localPath(file);
        command(TagNone,
                {mpvname::SubAdd, name.constData(), first ? mpvname::Select : mpvname::Auto});
        first = false;
    }
}

void MpvEngine::Impl::onEnd(const mpv_event_end_file& end) {
    if (end.playlist_entry_id != entryId || entryId < 0) return;
    if (state != EngineState::Opening && state != EngineState::Playing) return;
    if (end.reason == MPV_END_FILE_REASON_EOF && state == EngineState::Playing) {
        state = EngineState::Ended;
    } else {
        // Broken, refused, or a playlist in disguise: nothing of it plays.
        state = EngineState::Failed;
        duration = 0;
    }
    repaint();
}

void MpvEngine::Impl::onLoaded() {
    state = EngineState::Playing;
    // What was reported before this point may still describe the previous file
    // (eof-reached=yes right after a switch): start afresh and ask for current values.
    timePos = 0;
    duration = 0;
    eof = false;
    kept = 0;
    timePosFresh = false;
    lib().get_property_async(mpv, tagged(generation, TagDuration), mpvname::Duration,
                             MPV_FORMAT_DOUBLE);
    lib().get_property_async(mpv, tagged(generation, TagTimePos), mpvname::TimePos,
                             MPV_FORMAT_DOUBLE);
    lib().get_property_async(mpv, tagged(generation, TagEof), mpvname::EofReached, MPV_FORMAT_FLAG);
    addSubtitleFiles();
    if (pendingSeek) {
        const double s = *pendingSeek;
        pendingSeek.reset();
        issueSeek(s);
    }
    repaint();
}

void MpvEngine::Impl::settle() {
    if (state != EngineState::Playing && state != EngineState::Ended) return;
    if (awaitingRestart) return;
    if (state == EngineState::Playing) {
        if (timePosFresh) kept = timePos;
        if (eof) {
            state = EngineState::Ended;
            repaint();
        }
    }
}

void MpvEngine::Impl::issueSeek(double seconds, const char* how) {
    const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 6);
    command(tagged(generation, TagSeek), {mpvname::Seek, target.constData(), how});
    ++seeksInFlight;
    awaitingRestart = true;
    timePosFresh = false;
    kept = std::max(0.0, seconds);
    if (state == EngineState::Ended) {
        // The end paused playback; leaving the end plays on from the new place.
        state = EngineState::Playing;
        eof = false;
        setFlag(mpvname::Pause, false);
        paused = false;
    }
}

void MpvEngine::Impl::beginItem(const QString& newPath) {
    ++generation;
    path = newPath;
    entryId = -1;
    pendingSeek.reset();
    kept = 0;
    seeksInFlight = 0;
    awaitingRestart = false;
    timePosFresh = false;
    timePos = 0;
    duration = 0;
    eof = false;
    chapterList.clear();
    // The loop points are the core's, not the item's: they would hold for the next one.
    if (abLoop) {
        abLoop = false;
        setString(mpvname::AbLoopA, mpvname::No);
        setString(mpvname::AbLoopB, mpvname::No);
    }
    const bool playable = !newPath.isEmpty() && MpvEngine::isPlayableLocalFile(newPath);
    if (playable) ensureCore();
    if (!playable || !mpv) {
        // The previous item must not play on under the new one's name.
        state = newPath.isEmpty() ? EngineState::Empty : EngineState::Failed;
        command(TagNone, {mpvname::Stop});
        repaint();
        return;
    }
    state = EngineState::Opening;
    ensurePicture();
    if (audioKept == AudioChoice::SilentNext) {
        audioKept = AudioChoice::Silent;
        setString(mpvname::AudioOutput, mpvname::OutputNone);
    }
    // The new item plays, whatever pause the previous one was left in.
    setFlag(mpvname::Pause, false);
    paused = false;
    // The name's own bytes: a GBK name shows as Chinese text but opens as GBK.
    const QByteArray file = localPath(newPath);
    command(tagged(generation, TagLoad), {mpvname::LoadFile, file.constData(), mpvname::Replace});
    repaint();
}

void MpvEngine::Impl::ensurePicture() {
    if (!video || glSurface || pictureFailed || !holder || !mpv) return;
    const auto showsItem = [this] {
        return state == EngineState::Playing || state == EngineState::Ended ||
               state == EngineState::Opening;
    };
    auto* s = new MpvSurface(mpv, showsItem, holder->palette().color(QPalette::Window));
    QWidget* box = QWidget::createWindowContainer(s, holder);
    // Drops and the keyboard belong to the player's window, not to the picture.
    box->setAcceptDrops(false);
    box->setFocusPolicy(Qt::NoFocus);
    auto* fill = new QVBoxLayout(holder);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(box);
    box->show();
    if (!s->start()) {
        // No picture then, but items still play rather than fail.
        pictureFailed = true;
        delete box;
        return;
    }
    glSurface = s;
    setString(mpvname::VideoOutput, mpvname::VideoOutputRender);
}

template <typename F> void MpvEngine::Impl::whenCore(F&& request) {
    if (mpv)
        request();
    else if (core == Core::NotYet)
        early.emplace_back(std::forward<F>(request));
}

void MpvEngine::Impl::command(std::uint64_t userdata, std::initializer_list<const char*> args) {
    std::vector<QByteArray> kept(args.begin(), args.end());
    whenCore([this, userdata, kept = std::move(kept)] {
        std::vector<const char*> argv;
        for (const QByteArray& a : kept)
            argv.push_back(a.constData());
        argv.push_back(nullptr);
        lib().command_async(mpv, userdata, argv.data());
    });
}

void MpvEngine::Impl::setFlag(const char* name, bool value) {
    whenCore([this, name, value] {
        int flag = value ? 1 : 0;
        lib().set_property_async(mpv, TagNone, name, MPV_FORMAT_FLAG, &flag);
    });
}

void MpvEngine::Impl::setDouble(const char* name, double value) {
    whenCore([this, name, value] {
        double v = value;
        lib().set_property_async(mpv, TagNone, name, MPV_FORMAT_DOUBLE, &v);
    });
}

void MpvEngine::Impl::setString(const char* name, const QByteArray& value) {
    whenCore([this, name, value] {
        const char* text = value.constData();
        lib().set_property_async(mpv, TagNone, name, MPV_FORMAT_STRING, &text);
    });
}

void MpvEngine::Impl::repaint() {
    if (glSurface) glSurface->update();
}

MpvEngine::MpvEngine() : MpvEngine(Options{}) {}

MpvEngine::MpvEngine(Options options) : d(std::make_unique<Impl>()) {
    d->owner = this;
    d->opt = std::move(options);
    if (!d->opt.logSink && kesEngine().isDebugEnabled())
        d->opt.logSink = [](const QString& line) { qCDebug(kesEngine).noquote() << line; };
    d->video = d->opt.video == Options::Video::Window && windowSystemDraws();
    // Made once the window has been painted: loading libmpv and starting its core take
    // longer than everything else at start-up. Without a window, at the first turn.
    QTimer::singleShot(0, &d->receiver, [impl = d.get()] {
        if (!impl->holder || impl->holderPainted) impl->ensureCore();
    });
}

void MpvEngine::Impl::ensureCore() {
    if (core != Core::NotYet) return;
    makeCore();
    core = mpv ? Core::Made : Core::Failed;
    std::vector<std::function<void()>> waiting;
    waiting.swap(early);
    if (mpv)
        for (auto& request : waiting)
            request();
}

void MpvEngine::Impl::makeCore() {
    // Over a long playlist glibc's heap kept growing by tens of MB, for two reasons:
    // mpv starts fresh decoding threads for every item, each given an arena of its own;
    // and each freed frame-sized block raised glibc's mmap threshold, so later frames
    // and textures came from arenas that never shrink. Two arenas and a fixed threshold
    // (glibc's own starting value) hold it flat, at no cost measurable in playback.
    // Fixing the threshold also fixes the trim threshold, which glibc otherwise raises
    // with it: at its 128 KiB start, every freed multi-MB list of names was handed back
    // to the kernel and faulted in again, making a 32767-name open 20% slower.
    static const bool heapTuned = mallopt(M_ARENA_MAX, 2) == 1 &&
                                  mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1 &&
                                  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024) == 1;
    Q_UNUSED(heapTuned);
    // libmpv refuses to start under a locale that writes numbers with a comma.
    std::setlocale(LC_NUMERIC, "C");
    if (!mpvLibrary()) return;
    mpv_handle* h = lib().create();
    if (!h) return;
    bool ok = true;
    for (const auto& kv : kLockDown)
        ok = ok && lib().set_option_string(h, kv[0], kv[1]) >= 0;
    using Audio = Options::Audio;
    const char* ao = opt.audio == Audio::None       ? mpvname::OutputNone
                     : opt.audio == Audio::WaveFile ? mpvname::OutputPcm
                                                    : mpvname::DeviceOutputs;
    ok = ok && lib().set_option_string(h, mpvname::AudioOutput, ao) >= 0;
    if (opt.audio == Audio::WaveFile)
        ok = ok && lib().set_option_string(h, mpvname::PcmFile,
                                           QFile::encodeName(opt.waveFile).constData()) >= 0;
    // Switched to the render API once the picture has its GL context.
    ok = ok && lib().set_option_string(h, mpvname::VideoOutput, mpvname::OutputNone) >= 0;
    ok = ok && lib().set_option_string(h, mpvname::AudioFormat, "float") >= 0;
    ok = ok && lib().set_option_string(h, mpvname::HrSeek, "yes") >= 0;
    ok = ok && lib().set_option_string(h, mpvname::HrSeekDemuxerOffset, "1.5") >= 0;
    lib().set_option_string(h, mpvname::AudioClientName, "Kestrunedirodeze");
    ok = ok && lib().set_option_string(h, mpvname::PitchCorrection, "yes") >= 0;
    // mpv's own OSD font has no Chinese; fontconfig falls back when this one is missing.
    lib().set_option_string(h, mpvname::OsdFont, "Noto Sans CJK SC");
    // Hardware decoding where a safe decoder answers, software otherwise.
    lib().set_option_string(h, mpvname::Hwdec,
                            opt.hardwareDecoding ? mpvname::HwdecAutoSafe : mpvname::HwdecNo);
    // An engine whose lock-down did not take plays nothing rather than everything.
    if (!ok || lib().initialize(h) < 0) {
        lib().terminate_destroy(h);
        return;
    }
    mpv = h;
    lib().observe_property(h, ObsTimePos, mpvname::TimePos, MPV_FORMAT_DOUBLE);
    lib().observe_property(h, ObsDuration, mpvname::Duration, MPV_FORMAT_DOUBLE);
    lib().observe_property(h, ObsEof, mpvname::EofReached, MPV_FORMAT_FLAG);
    lib().observe_property(h, ObsPause, mpvname::Pause, MPV_FORMAT_FLAG);
    lib().observe_property(h, ObsMute, mpvname::Mute, MPV_FORMAT_FLAG);
    lib().observe_property(h, ObsTracks, mpvname::TrackList, MPV_FORMAT_NODE);
    lib().observe_property(h, ObsSubText, mpvname::SubText, MPV_FORMAT_STRING);
    lib().observe_property(h, ObsFrameDrops, mpvname::FrameDropCount, MPV_FORMAT_INT64);
    lib().observe_property(h, ObsDecoderDrops, mpvname::DecoderFrameDropCount, MPV_FORMAT_INT64);
    lib().observe_property(h, ObsChapters, mpvname::ChapterList, MPV_FORMAT_NODE);
    if (opt.audio == Options::Audio::Device)
        lib().observe_property(h, ObsAudioOut, mpvname::CurrentAudioOutput, MPV_FORMAT_STRING);
    lib().hook_add(h, 0, mpvname::OnLoadHook, 0);
    if (opt.logSink) lib().request_log_messages(h, "v");
    lib().set_wakeup_callback(h, &Impl::onWakeup, this);
    Impl::onWakeup(this); // anything queued before the callback was there
}

MpvEngine::~MpvEngine() {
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
    if (path == d->path && d->state == EngineState::Opening) return;
    d->beginItem(path);
}

QString MpvEngine::MediaPath() const {
    return d->path;
}

void MpvEngine::Start() {
    switch (d->state) {
    case EngineState::Empty:
        fail(FailCode::General, QStringLiteral("no item"));
    case EngineState::Opening:
    case EngineState::Playing:
        // Not only when the kept flag says paused: a pause change still on its way from
        // mpv must not leave the item standing.
        d->setFlag(mpvname::Pause, false);
        d->paused = false;
        break;
    case EngineState::Ended:  // stays at its end so the playlist moves on
    case EngineState::Failed: // counts as ended
        break;
    }
}

double MpvEngine::ClipLength() const {
    if (d->state == EngineState::Playing || d->state == EngineState::Ended) return d->duration;
    return 0;
}

double MpvEngine::Position() const {
    switch (d->state) {
    case EngineState::Opening:
        return d->pendingSeek.value_or(0.0);
    case EngineState::Playing:
        return d->kept;
    case EngineState::Ended:
        // mpv stops a little short of the length at the end.
        return std::max({d->kept, d->timePos, d->duration});
    default:
        return 0;
    }
}

void MpvEngine::setPosition(double seconds) {
    if (!std::isfinite(seconds)) return;
    switch (d->state) {
    case EngineState::Opening:
        // mpv drops a seek that comes before the file has loaded; keep it until then.
        d->pendingSeek = std::max(0.0, seconds);
        break;
    case EngineState::Playing:
    case EngineState::Ended:
        d->issueSeek(seconds);
        d->repaint();
        break;
    default: // nothing to seek in
        break;
    }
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
    return d->state;
}

void MpvEngine::setPaused(bool paused) {
    if (d->state != EngineState::Playing && d->state != EngineState::Opening) return;
    d->setFlag(mpvname::Pause, paused);
    d->paused = paused;
}

bool MpvEngine::isPaused() const {
    return d->paused && (d->state == EngineState::Playing || d->state == EngineState::Opening);
}

void MpvEngine::setMuted(bool muted) {
    d->setFlag(mpvname::Mute, muted);
    d->muted = muted;
}

bool MpvEngine::isMuted() const {
    return d->muted;
}

void MpvEngine::seekBy(double seconds, SeekMode mode) {
    if (!std::isfinite(seconds)) return;
    if (d->state == EngineState::Opening) {
        setPosition(Position() + seconds);
        return;
    }
    if (d->state != EngineState::Playing && d->state != EngineState::Ended) return;
    double target = std::max(0.0, Position() + seconds);
    // A key frame past the end may lie before it; the exact end makes mpv report the end.
    const bool pastEnd = d->duration > 0 && target >= d->duration;
    if (pastEnd) target = d->duration;
    d->issueSeek(target, mode == SeekMode::Exact || pastEnd ? mpvname::AbsoluteExact
                                                            : mpvname::AbsoluteKeyframes);
    d->repaint();
}

QString MpvEngine::shownSubtitle() const {
    return d->state == EngineState::Playing || d->state == EngineState::Ended ? d->subText
                                                                              : QString();
}

QList<MediaTrack> MpvEngine::tracks(TrackKind kind) const {
    if (d->state != EngineState::Playing && d->state != EngineState::Ended) return {};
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

void MpvEngine::saveScreenshot(const QString& path) {
    if (d->state != EngineState::Playing && d->state != EngineState::Ended) return;
    const QByteArray file = QFile::encodeName(path);
    d->command(TagNone, {mpvname::ScreenshotToFile, file.constData(), mpvname::ScreenshotVideo});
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
    if (d->state != EngineState::Playing) return;
    d->command(TagNone, {forward ? mpvname::FrameStep : mpvname::FrameBackStep});
    d->paused = true;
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
    d->command(TagNone, {mpvname::ShowText, utf8.constData(), ms.constData(), mpvname::ShowAlways});
}

QList<Chapter> MpvEngine::chapters() const {
    if (d->state != EngineState::Playing && d->state != EngineState::Ended) return {};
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
    Impl* impl = d.get();
    area->installEventFilter(new FirstPaint(area, [impl] {
        impl->holderPainted = true;
        impl->ensureCore();
    }));
    return area;
}

} // namespace kes
