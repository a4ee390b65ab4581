/*
 * Answers requests for small pictures of a video from a cache, or from a decoder run on its own
 * thread. request() leaves one moment in m_work and wakes run(), which decodes it and passes the
 * outcome through m_handover to deliver(), deliverKeyFrame() or refuse(). Two counters sort out
 * late answers: the generation changes with the source and voids everything older, while the asked
 * number changes with each request and cuts short the grab before it. A key frame is held back for
 * a limited time in case the exact picture arrives first.
 */
#include "engine/FrameGrabber.h"

#include "engine/MpvEngine.h"
#include "shared/FileNames.h"

#include <QFile>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

namespace kes {

// The thread starts during construction, so every member run() uses has to be declared ahead of
// m_thread.
FrameGrabber::FrameGrabber(std::function<std::unique_ptr<FrameDecoder>()> makeDecoder,
                           QObject* parent)
    : QObject(parent), m_makeDecoder(std::move(makeDecoder)), m_thread([this] { run(); }) {
    m_budget.setSingleShot(true);
    connect(&m_budget, &QTimer::timeout, this, &FrameGrabber::tellHeldKeyFrame);
}

FrameGrabber::~FrameGrabber() {
    {
        // Set under the lock so that the thread cannot check the flag, miss the wake and then
        // sleep on.
        const std::lock_guard l(m_work.lock);
        m_work.quit = true;
    }
    m_work.wake.notify_all();
    // A read in progress gives up at its next look at the quit flag; at most one frame's
    // decoding is waited for.
    m_thread.join();
}

// Whole milliseconds, so 1.2336 and 1.2344 both become 1234 and share one picture.
qint64 FrameGrabber::key(double seconds) {
    return std::llround(seconds * 1000);
}

void FrameGrabber::setSource(const QString& path) {
    if (path == m_source) return;
    m_source = path;
    m_pictures.clear();
    m_index.clear();
    m_cachedBytes = 0;
    m_made = 0;
    dropHeldKeyFrame();
    m_waitingFor.reset();
    const bool readable = !path.isEmpty() && MpvEngine::isPlayableLocalFile(path);
    // Unknown lets requests through until the decoder has an answer; No makes request() return at
    // once.
    m_video = path.isEmpty() ? Video::Unknown : readable ? Video::Unknown : Video::No;
    {
        // File and generation change under one lock, so the thread never pairs the new number with
        // the old file. The new number also makes a grab in progress give up.
        const std::lock_guard l(m_work.lock);
        m_work.file = readable ? localPath(path) : QByteArray(); // a GBK name as its bytes
        m_work.pending.reset();
        m_generation = ++m_work.generation;
    }
}

void FrameGrabber::request(double seconds) {
    if (m_source.isEmpty() || m_video == Video::No || !std::isfinite(seconds)) return;
    // The pointer moving within the same moment leaves its picture coming.
    if (m_waitingFor == key(seconds)) return;
    // Whatever the last request still had coming is all there is of it: told at once.
    tellHeldKeyFrame();
    m_waitingFor.reset();
    ++m_asked;
    m_askedAt.start();
    const auto found = m_index.constFind(key(seconds));
    if (found != m_index.constEnd()) {
        // Moves the entry to the front as the latest used. splice keeps list iterators valid, so
        // m_index needs no update.
        m_pictures.splice(m_pictures.begin(), m_pictures, *found);
        {
            // The pointer has moved on from whatever was waiting.
            const std::lock_guard l(m_work.lock);
            // The new number also ends a grab still running for the earlier moment.
            m_work.pending.reset();
            m_work.asked = m_asked;
        }
        // A copy, because a slot may call back into this object and drop the cache entry during
        // the signal.
        const QImage picture = (*found)->second;
        emit pictureReady(seconds, picture);
        return;
    }
    m_waitingFor = key(seconds);
    {
        const std::lock_guard l(m_work.lock);
        // There is one slot, not a queue: if 1.0, 2.0 and 3.0 are asked for while the thread is
        // busy, only 3.0 is decoded next.
        m_work.pending = seconds;
        m_work.asked = m_asked;
    }
    m_work.wake.notify_one();
}

std::optional<QImage> FrameGrabber::cached(double seconds) const {
    const auto found = m_index.constFind(key(seconds));
    // Looking here does not count as use: the entry keeps its place in the eviction order.
    if (found == m_index.constEnd()) return std::nullopt;
    return (*found)->second;
}

int FrameGrabber::pendingRequests() const {
    const std::lock_guard l(const_cast<std::mutex&>(m_work.lock));
    return m_work.pending ? 1 : 0;
}

void FrameGrabber::keep(double seconds, const QImage& picture) {
    const qint64 k = key(seconds);
    // A moment made again replaces its entry, with the old bytes taken off first so that the total
    // stays right.
    if (const auto old = m_index.constFind(k); old != m_index.constEnd()) {
        m_cachedBytes -= (*old)->second.sizeInBytes();
        m_pictures.erase(*old);
        m_index.remove(k);
    }
    m_pictures.emplace_front(k, picture);
    m_index.insert(k, m_pictures.begin());
    m_cachedBytes += picture.sizeInBytes();
    // The back of the list is the entry longest unused. Its key is read before pop_back() destroys
    // it.
    while (m_index.size() > kCachedPictures) {
        m_cachedBytes -= m_pictures.back().second.sizeInBytes();
        m_index.remove(m_pictures.back().first);
        m_pictures.pop_back();
    }
}

void FrameGrabber::deliver(std::uint64_t generation, double seconds, const QImage& picture) {
    if (generation != m_generation) return; // made for an item that is gone
    m_video = Video::Yes;
    // Comparing doubles exactly works because both answers carry the same unchanged value from the
    // request.
    if (m_held && m_held->seconds == seconds) dropHeldKeyFrame(); // the exact one came in time
    if (m_waitingFor == key(seconds)) m_waitingFor.reset();
    ++m_made;
    keep(seconds, picture);
    emit pictureReady(seconds, picture);
}

void FrameGrabber::deliverKeyFrame(std::uint64_t generation, std::uint64_t asked, double seconds,
                                   const QImage& picture, double pictureSeconds) {
    if (generation != m_generation) return;
    m_video = Video::Yes;
    if (asked != m_asked) { // followed by another request: nothing better of it will come
        emit keyFrameReady(seconds, picture, pictureSeconds);
        return;
    }
    m_held = HeldKeyFrame{seconds, picture, pictureSeconds};
    // The budget runs from the request, not from the key frame: if it were 100 ms and 70 had
    // passed, the timer would run for 30.
    const qint64 left = kExactBudgetMs - m_askedAt.elapsed();
    if (left <= 0)
        tellHeldKeyFrame();
    else
        m_budget.start(int(left));
}

void FrameGrabber::tellHeldKeyFrame() {
    m_budget.stop();
    if (!m_held) return;
    // Taken out before the signal, so a slot that calls request() finds nothing held and the frame
    // is not told twice.
    const HeldKeyFrame held = std::move(*m_held);
    m_held.reset();
    emit keyFrameReady(held.seconds, held.picture, held.pictureSeconds);
}

void FrameGrabber::dropHeldKeyFrame() {
    m_budget.stop();
    m_held.reset();
}

void FrameGrabber::refuse(std::uint64_t generation) {
    if (generation != m_generation) return;
    m_video = Video::No;
    emit noVideo();
}

void FrameGrabber::run() {
    // Below the film and the window: this thread takes what they leave.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
    std::unique_ptr<FrameDecoder> decoder;
    std::uint64_t opened = 0; // the source the decoder holds
    bool usable = false;
    for (;;) {
        double seconds = 0;
        std::uint64_t generation = 0;
        std::uint64_t asked = 0;
        QByteArray file;
        {
            std::unique_lock l(m_work.lock);
            m_work.wake.wait(l, [this] { return m_work.quit || m_work.pending; });
            if (m_work.quit) break;
            // Emptying the slot in the same locked step as the read means a request is taken once.
            seconds = *std::exchange(m_work.pending, std::nullopt);
            generation = m_work.generation;
            asked = m_work.asked;
            file = m_work.file;
        }
        const FrameDecoder::Abandoned abandoned = [this, generation] {
            return m_work.quit || m_work.generation != generation;
        };
        if (!decoder) decoder = m_makeDecoder();
        if (opened != generation) {
            decoder->close();
            usable = !file.isEmpty() && decoder->open(file, abandoned);
            opened = generation;
            // An abandoned open proves nothing about the file, so no refusal is sent, and 0 forces
            // a fresh open next time.
            if (abandoned()) {
                opened = 0;
                continue;
            }
            if (!usable) {
                m_handover.put([this, generation] { refuse(generation); });
                continue;
            }
        }
        // Reached for later requests on a file that failed to open: it is neither retried nor
        // refused again.
        if (!usable) continue;
        FrameDecoder::Progress progress;
        progress.abandoned = abandoned;
        progress.superseded = [this, asked] { return m_work.asked != asked; };
        progress.keyFrame = [this, generation, asked, seconds](const QImage& picture,
                                                               double pictureSeconds) {
            m_handover.put([this, generation, asked, seconds, picture, pictureSeconds] {
                deliverKeyFrame(generation, asked, seconds, picture, pictureSeconds);
            });
        };
        const QImage picture = decoder->grab(seconds, kPictureWidth, kMaxPictureHeight, progress);
        if (abandoned()) continue;
        if (picture.isNull()) {
            // Nothing came of it: the same moment may be asked for again.
            m_handover.put([this, generation, seconds] {
                // Cleared only if this moment is still the awaited one: when 1.0 comes to nothing
                // after 2.0 was asked for, the wait for 2000 stands.
                if (generation == m_generation && m_waitingFor == key(seconds))
                    m_waitingFor.reset();
            });
            continue;
        }
        m_handover.put(
            [this, generation, seconds, picture] { deliver(generation, seconds, picture); });
    }
    decoder.reset(); // closed on the thread that used it
}

} // namespace kes
