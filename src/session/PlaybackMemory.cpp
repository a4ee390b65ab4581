#include "session/PlaybackMemory.h"

#include "engine/MediaEngine.h"
#include "session/PositionStore.h"
#include "session/Preferences.h"
#include "session/StateWorker.h"
#include "shared/FileNames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <utility>

namespace kes {

namespace {

constexpr int kRecentAfterMs = 2000;

} // namespace

// What the worker keeps between jobs.
struct PlaybackMemory::Disk {
    QString positionsFile;
    std::optional<PositionStore> positions; // read by the first job that needs it
    RecentFiles recent;
    QSet<QString> told;          // files whose failure the user has heard of
    bool recentCheckDue = false; // a look at the recent list is on its way

    PositionStore& store() {
        if (!positions) positions.emplace(positionsFile);
        return *positions;
    }
    // The first failure to write each file is told; later ones would only repeat it.
    void failed(StateWorker::Answers* receiver, const PlaybackMemory* memory, const QString& file,
                const QString& error) {
        if (error.isEmpty() || told.contains(file)) return;
        told.insert(file);
        const QString name = QFileInfo(file).fileName();
        std::fprintf(stderr, "kestrunedirodeze: %s not written (%s); the old file is kept\n",
                     qUtf8Printable(file), qUtf8Printable(error));
        StateWorker::answer(receiver, [memory, name, error] {
            if (memory->m_hooks.tell)
                memory->m_hooks.tell(QStringLiteral("无法保存 %1：%2").arg(name, error));
        });
    }
};

PlaybackMemory::PlaybackMemory(std::shared_ptr<Preferences> preferences, QString positionsFile,
                               QString recentFile)
    : m_preferences(std::move(preferences)),
      m_disk(
          std::make_shared<Disk>(Disk{std::move(positionsFile), {}, RecentFiles(recentFile), {}})),
      m_worker(std::make_unique<StateWorker>()) {
    m_recent.setLatest({});
    const QString folder = m_preferences->folder();
    post([this, folder](Disk& disk) {
        const Preferences::Kept kept = Preferences::read(folder);
        StateWorker::answer(&m_receiver, [this, kept] { m_preferences->takeKept(kept); });
        disk.store();
    });
    // The recent list may be megabytes of other programs' bookmarks: read once the start is
    // over, not while the first item opens (an add reads it anyway).
    QTimer::singleShot(kRecentAfterMs, &m_receiver, [this] {
        post([this](Disk& disk) {
            disk.recent.refresh();
            StateWorker::answer(&m_receiver,
                                [this, own = disk.recent.own()] { m_recent.setLatest(own); });
        });
    });
    m_preferences->setWriter([this](const QString& file, const QByteArray& data) {
        post([this, file, data](Disk& disk) {
            QString error;
            if (!writeWhole(file, data, &error)) disk.failed(&m_receiver, this, file, error);
        });
    });
}

PlaybackMemory::~PlaybackMemory() {
    // The window may be going too: no answer reaches it from here on.
    m_hooks = {};
    m_preferences->whenKept({});
    // A choice changed before the kept ones arrived is written with them.
    flush();
    leave();
    // Whatever the worker still has to write is written before the program goes on.
    m_worker.reset();
    m_preferences->setWriter({});
}

void PlaybackMemory::post(std::function<void(Disk&)> job) {
    m_worker->post([disk = m_disk, job = std::move(job)] { job(*disk); });
}

void PlaybackMemory::watchRecent(Disk& disk) {
    const int ms = disk.recent.checkIn();
    if (ms < 0 || std::exchange(disk.recentCheckDue, true)) return;
    // The worker has no clock of its own: the window's thread hands the look over in time.
    StateWorker::answer(&m_receiver, [this, ms] {
        QTimer::singleShot(ms, &m_receiver, [this] {
            post([this](Disk& later) {
                later.recentCheckDue = false;
                later.recent.settle();
                watchRecent(later);
            });
        });
    });
}

void PlaybackMemory::flush() {
    // What another program dropped from the recent list goes back now, not at the next look.
    post([](Disk& disk) { disk.recent.settle(); });
    // Twice: an answer may hand over more work (a choice made before the kept ones came).
    for (int round = 0; round < 2; ++round) {
        m_worker->flush();
        QCoreApplication::sendPostedEvents(&m_receiver);
    }
}

void PlaybackMemory::lookUp(const QString& path) {
    post([this, path, item = m_item](Disk& disk) {
        if (!isLocalFile(path)) return;
        const QString key = contentKey(path);
        const std::optional<double> at = disk.store().position(key);
        StateWorker::answer(&m_receiver, [this, item, key, at] {
            if (item != m_item) return; // another item plays by now
            m_key = key;
            if (!at || !m_preferences->rememberPositions()) return;
            if (m_length > 0 && *at >= m_length) return;
            m_position = *at;
            if (m_hooks.resume) m_hooks.resume(*at);
        });
    });
}

void PlaybackMemory::observe(const MediaEngine& engine) {
    const QString path = engine.MediaPath();
    const EngineState state = engine.state();
    if (path != m_path) {
        leave();
        m_path = path;
        m_key.clear();
        m_started = m_ended = false;
        m_position = m_length = 0;
        ++m_item;
        // Only while positions are remembered is the clip read for its key.
        if (!path.isEmpty() && m_preferences->rememberPositions()) lookUp(path);
    }
    if (path.isEmpty()) return;
    if (state == EngineState::Playing && !m_started) {
        // Only a file that started playing goes to the desktop's list.
        m_started = true;
        post([this, path](Disk& disk) {
            if (!isLocalFile(path)) return;
            if (disk.recent.add(path))
                StateWorker::answer(&m_receiver,
                                    [this, own = disk.recent.own()] { m_recent.setLatest(own); });
            else
                disk.failed(&m_receiver, this, disk.recent.path(), disk.recent.writeError());
            watchRecent(disk);
        });
    }
    if (state == EngineState::Ended) {
        // Played to its end: nothing to come back to.
        m_position = 0;
        if (m_ended || !m_preferences->rememberPositions()) return;
        m_ended = true;
        post([this, path, key = m_key](Disk& disk) {
            PositionStore& store = disk.store();
            store.forget(key.isEmpty() ? contentKey(path) : key);
            disk.failed(&m_receiver, this, disk.positionsFile, store.writeError());
        });
    } else if (state == EngineState::Playing && engine.ClipLength() > 0) {
        m_ended = false;
        m_position = engine.Position();
        m_length = engine.ClipLength();
    }
}

void PlaybackMemory::leave() {
    if (m_path.isEmpty() || !m_preferences->rememberPositions()) return;
    if (m_length <= 0) return; // never loaded: what was kept stays
    const double position = m_position;
    const double length = m_length;
    m_length = 0; // left once: a later leave() of the same item keeps nothing more
    post([this, path = m_path, key = m_key, position, length](Disk& disk) {
        const QString k = key.isEmpty() ? contentKey(path) : key;
        PositionStore& store = disk.store();
        if (position >= kMinSeconds && position < length * (1 - kEndFraction))
            store.keep(k, position, length);
        else
            store.forget(k); // moved back to the start, or on to the end
        disk.failed(&m_receiver, this, disk.positionsFile, store.writeError());
    });
}

} // namespace kes
