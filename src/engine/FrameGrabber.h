#pragma once
// Pictures of moments of the current item for the seek preview, made by a decoder of
// their own on a low-priority thread: playback never waits for it and the caller never
// blocks on it. While one picture is being made only the latest request waits; the
// pictures of an item are kept (a bounded number) until another item is set.
//
// The picture of a moment is its own frame, decoded from the key frame before it. Where
// that frame is not there within kExactBudgetMs of the request, the key frame is told
// first, with its own time, and the exact frame follows.

#include "engine/FrameDecoder.h"
#include "shared/Handover.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace kes {

class FrameGrabber final : public QObject {
    Q_OBJECT
  public:
    // What the source has to show, as far as the decoder found out.
    enum class Video { Unknown, Yes, No };

    static constexpr int kCachedPictures = 100;
    static constexpr int kPictureWidth = 160;
    static constexpr int kMaxPictureHeight = 160; // bounds a tall clip's pictures
    // How long a request waits for its exact frame before the key frame is shown.
    static constexpr int kExactBudgetMs = 100;

    // The decoder is made on the grabber's thread, when the first picture is asked for.
    explicit FrameGrabber(
        std::function<std::unique_ptr<FrameDecoder>()> makeDecoder = makeFfmpegDecoder,
        QObject* parent = nullptr);
    ~FrameGrabber() override;

    // The file the pictures come from; "" for none. Another file drops the kept pictures
    // and the waiting request. Only a path the engine would play itself is read.
    void setSource(const QString& path);
    QString source() const { return m_source; }
    Video video() const { return m_video; }

    // Asks for the picture at `seconds`. A kept one is told at once, before this returns;
    // otherwise it replaces whatever request still waits.
    void request(double seconds);
    // The kept picture for `seconds`, if there is one.
    std::optional<QImage> cached(double seconds) const;

    int pendingRequests() const; // 0 or 1: requests not yet taken up by the decoder
    int cachedPictures() const { return int(m_index.size()); }
    qsizetype cachedBytes() const { return m_cachedBytes; }
    int picturesMade() const { return m_made; } // for the current source

  signals:
    // The frame shown at `seconds`.
    void pictureReady(double seconds, const QImage& picture);
    // For a request at `seconds` whose frame is late, or that was followed by another: the
    // key frame its decoding started from, shown at `pictureSeconds`.
    void keyFrameReady(double seconds, const QImage& picture, double pictureSeconds);
    // The source has no video, or cannot be read: there will be no pictures of it.
    void noVideo();

  private:
    struct Work {
        std::mutex lock;
        std::condition_variable wake;
        QByteArray file;                           // the source's name bytes; empty for none
        std::atomic<std::uint64_t> generation = 0; // counts sources
        std::atomic<std::uint64_t> asked = 0;      // counts requests
        std::optional<double> pending;             // the one request waiting
        std::atomic_bool quit = false;
    };
    void run();
    void deliver(std::uint64_t generation, double seconds, const QImage& picture);
    void deliverKeyFrame(std::uint64_t generation, std::uint64_t asked, double seconds,
                         const QImage& picture, double pictureSeconds);
    void tellHeldKeyFrame();
    void dropHeldKeyFrame();
    void refuse(std::uint64_t generation);
    void keep(double seconds, const QImage& picture);
    static qint64 key(double seconds);

    std::function<std::unique_ptr<FrameDecoder>()> m_makeDecoder;
    Work m_work;
    QString m_source;
    std::uint64_t m_generation = 0; // the GUI thread's copy of m_work.generation
    Video m_video = Video::Unknown;
    // Least recently asked for last.
    std::list<std::pair<qint64, QImage>> m_pictures;
    QHash<qint64, std::list<std::pair<qint64, QImage>>::iterator> m_index;
    qsizetype m_cachedBytes = 0;
    int m_made = 0;
    std::uint64_t m_asked = 0; // the GUI thread's copy of m_work.asked
    QElapsedTimer m_askedAt;
    // The key frame of the latest request, waiting for its budget to run out.
    struct HeldKeyFrame {
        double seconds = 0;
        QImage picture;
        double pictureSeconds = 0;
    };
    std::optional<HeldKeyFrame> m_held;
    std::optional<qint64> m_waitingFor; // the moment asked for last, until its picture comes
    QTimer m_budget;
    Handover m_handover;  // the thread's answers come through it
    std::thread m_thread; // last: started once everything it reads exists
};

} // namespace kes
