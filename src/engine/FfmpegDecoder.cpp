#include "engine/FfmpegLibrary.h"
#include "engine/FrameDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace kes {

FrameDecoder::~FrameDecoder() = default;

namespace {

const FfmpegLibrary& av() {
    return *ffmpegLibrary(); // only called once open() found the libraries
}

class FfmpegDecoder final : public FrameDecoder {
  public:
    ~FfmpegDecoder() override { close(); }

    bool open(const QByteArray& fileName, const Abandoned& abandoned) override {
        close();
        if (!ffmpegLibrary()) return false;
        m_abandoned = abandoned;
        m_format = av().avformat_alloc_context();
        if (!m_format) return false;
        m_format->interrupt_callback = {&FfmpegDecoder::interrupted, this};
        // The same lock-down as the playing engine: nothing but local files, also for
        // demuxers that open further names found inside the file.
        AVDictionary* options = nullptr;
        av().av_dict_set(&options, "protocol_whitelist", "file", 0);
        // "file:" keeps a name with a colon from being read as another protocol.
        const QByteArray url = "file:" + fileName;
        const int opened = av().avformat_open_input(&m_format, url.constData(), nullptr, &options);
        av().av_dict_free(&options);
        if (opened < 0) {
            m_format = nullptr; // freed by the failed open
            return false;
        }
        if (av().avformat_find_stream_info(m_format, nullptr) < 0) return fail();
        m_stream = pickVideoStream();
        if (m_stream < 0) return fail();
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            if (int(i) != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* par = m_format->streams[m_stream]->codecpar;
        const AVCodec* codec = av().avcodec_find_decoder(par->codec_id);
        if (!codec) return fail();
        m_codec = av().avcodec_alloc_context3(codec);
        if (!m_codec || av().avcodec_parameters_to_context(m_codec, par) < 0) return fail();
        // One thread: the picture must come without taking a core from the film that plays.
        // Without the loop filter the frames after a key frame come quicker; at this size
        // nothing of it shows.
        m_codec->thread_count = 1;
        m_codec->skip_loop_filter = AVDISCARD_ALL;
        m_codec->flags2 |= AV_CODEC_FLAG2_FAST;
        if (av().avcodec_open2(m_codec, codec, nullptr) < 0) return fail();
        m_packet = av().av_packet_alloc();
        m_frame = av().av_frame_alloc();
        m_shown = av().av_frame_alloc();
        if (!m_packet || !m_frame || !m_shown) return fail();
        const AVStream* s = m_format->streams[m_stream];
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        const double frameSeconds =
            rate.num > 0 && rate.den > 0 ? double(rate.den) / rate.num : 0.04;
        m_frameTicks = std::max<std::int64_t>(1, ticks(std::min(frameSeconds, 1.0)));
        return true;
    }

    QImage grab(double seconds, int width, int maxHeight, const Progress& progress) override {
        if (!m_codec || !std::isfinite(seconds)) return {};
        m_abandoned = progress.abandoned;
        const AVStream* s = m_format->streams[m_stream];
        std::int64_t target = ticks(std::max(0.0, seconds));
        if (s->start_time != AV_NOPTS_VALUE) target += s->start_time;
        // Going on from the frame the last grab stopped at costs nothing when no key frame
        // lies between it and the target; anywhere else the decoding starts at a key frame.
        if (!goesOnTo(target) && !seek(target)) return {};
        return decodeTo(target, width, maxHeight, progress);
    }

    void close() override {
        if (!ffmpegLibrary()) return;
        if (m_scaler) av().sws_freeContext(m_scaler);
        m_scaler = nullptr;
        if (m_frame) av().av_frame_free(&m_frame);
        if (m_shown) av().av_frame_free(&m_shown);
        m_shownTicks = AV_NOPTS_VALUE;
        m_keyFrames.clear();
        m_unsearchable = false;
        m_scannedToEnd = false;
        if (m_packet) av().av_packet_free(&m_packet);
        if (m_codec) av().avcodec_free_context(&m_codec);
        if (m_format) av().avformat_close_input(&m_format);
        m_stream = -1;
    }

  private:
    static int interrupted(void* self) {
        const auto* d = static_cast<FfmpegDecoder*>(self);
        return d->m_abandoned && d->m_abandoned() ? 1 : 0;
    }

    bool fail() {
        close();
        return false;
    }

    int pickVideoStream() const {
        const int best = av().av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const auto moving = [this](int i) {
            const AVStream* s = m_format->streams[i];
            return s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                   !(s->disposition & AV_DISPOSITION_ATTACHED_PIC) && s->codecpar->width > 0 &&
                   s->codecpar->height > 0;
        };
        if (best >= 0 && moving(best)) return best;
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            if (moving(int(i))) return int(i);
        return -1;
    }

    std::int64_t ticks(double seconds) const {
        return av().av_rescale_q(std::int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q,
                                 m_format->streams[m_stream]->time_base);
    }
    double secondsAt(std::int64_t t) const {
        const AVStream* s = m_format->streams[m_stream];
        if (s->start_time != AV_NOPTS_VALUE) t -= s->start_time;
        return double(t) * s->time_base.num / s->time_base.den;
    }

    // The key frame at or before `target` as far as the file's index or the table read from
    // it tells; none when neither does.
    std::optional<std::int64_t> knownKeyFrame(std::int64_t target) const {
        if (m_unsearchable) {
            const auto after =
                std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), target,
                                 [](std::int64_t t, const KeyFrame& k) { return t < k.ticks; });
            if (after == m_keyFrames.begin()) return std::nullopt;
            return std::prev(after)->ticks;
        }
        AVStream* s = m_format->streams[m_stream];
        const int i = av().av_index_search_timestamp(s, target, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* e = i >= 0 ? av().avformat_index_get_entry(s, i) : nullptr;
        return e ? std::optional(e->timestamp) : std::nullopt;
    }

    bool goesOnTo(std::int64_t target) const {
        if (m_shownTicks == AV_NOPTS_VALUE || target < m_shownTicks) return false;
        // A frame skipped after the one shown is gone for good.
        if (m_skippedUpTo > m_shownTicks) return false;
        const std::optional<std::int64_t> key = knownKeyFrame(target);
        return key && *key <= m_shownTicks;
    }

    void forgetShown() {
        av().av_frame_unref(m_shown);
        m_shownTicks = AV_NOPTS_VALUE;
    }

    bool seek(std::int64_t target) {
        forgetShown();
        bool sought = !m_unsearchable &&
                      av().av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0;
        if (!sought) {
            // Once a file cannot be searched by time (RealMedia made without an index), its
            // key frames are found by reading it, once, and kept.
            m_unsearchable = true;
            sought = seekByKeyFrames(target);
        }
        av().avcodec_flush_buffers(m_codec);
        m_waitingForKey = true;
        m_skippedUpTo = INT64_MIN;
        return sought;
    }

    bool seekByKeyFrames(std::int64_t target) {
        if (!m_scannedToEnd && (m_keyFrames.empty() || m_keyFrames.back().ticks <= target) &&
            !scanOn(target))
            return false;
        if (m_keyFrames.empty()) return false;
        const auto after =
            std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), target,
                             [](std::int64_t t, const KeyFrame& k) { return t < k.ticks; });
        const KeyFrame& key = after == m_keyFrames.begin() ? *after : *std::prev(after);
        return av().av_seek_frame(m_format, m_stream, key.from, AVSEEK_FLAG_BYTE) >= 0;
    }

    // Reads on, without decoding, from the last key frame known until one after the
    // target or the end, noting each key frame and where to read from so that it is the
    // next one decoded: the packet before it, since a byte seek to a packet's own place can
    // resume after it.
    bool scanOn(std::int64_t target) {
        const std::int64_t start = m_keyFrames.empty() ? 0 : m_keyFrames.back().from;
        if (av().av_seek_frame(m_format, m_stream, start, AVSEEK_FLAG_BYTE) < 0) return false;
        std::int64_t previous = start;
        while (av().av_read_frame(m_format, m_packet) >= 0) {
            const bool key = m_packet->stream_index == m_stream &&
                             (m_packet->flags & AV_PKT_FLAG_KEY) && m_packet->pos >= 0;
            const std::int64_t ts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            const std::int64_t pos = m_packet->pos;
            av().av_packet_unref(m_packet);
            if (key && ts != AV_NOPTS_VALUE) {
                if (m_keyFrames.empty() || ts > m_keyFrames.back().ticks)
                    m_keyFrames.push_back({ts, previous});
                if (ts > target) return true;
            }
            if (pos >= 0) previous = pos;
            if (m_abandoned && m_abandoned()) return false; // what was read stays known
        }
        m_scannedToEnd = true;
        return true;
    }

    // The picture of `frame` (m_frame itself, or a frame kept beside it).
    QImage pictureOf(AVFrame* frame, int width, int maxHeight) {
        if (frame != m_frame) {
            av().av_frame_unref(m_frame);
            if (av().av_frame_ref(m_frame, frame) < 0) return {};
        }
        return scaled(width, maxHeight);
    }

    QImage decodeTo(std::int64_t target, int width, int maxHeight, const Progress& progress) {
        // Frames well before the target are decoded only where later frames refer to them.
        const std::int64_t allFrom = target - ticks(1.0);
        // The frame the decoding goes on from is told at once when more are to come.
        bool told = true;
        if (m_shownTicks != AV_NOPTS_VALUE && target - m_shownTicks >= m_frameTicks) {
            const QImage start = pictureOf(m_shown, width, maxHeight);
            if (!start.isNull() && progress.keyFrame)
                progress.keyFrame(start, secondsAt(m_shownTicks));
        } else if (m_shownTicks == AV_NOPTS_VALUE) {
            told = false;
        }
        // Enough for a long group of pictures; a stream that gives nothing by then has
        // nothing to give here.
        constexpr int kMaxPackets = 4000;
        // A stream whose key frames are not marked is decoded from wherever the seek put it.
        constexpr int kMaxWaitForKey = 300;
        int waited = 0;
        for (int n = 0; n < kMaxPackets; ++n) {
            if (m_abandoned && m_abandoned()) return {};
            if (told && progress.superseded && progress.superseded()) return {};
            const bool more = av().av_read_frame(m_format, m_packet) >= 0;
            if (more) {
                const bool ours = m_packet->stream_index == m_stream;
                const bool key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
                // Whatever comes before the key frame cannot be decoded alone.
                if (ours && m_waitingForKey && !key && ++waited < kMaxWaitForKey) {
                    av().av_packet_unref(m_packet);
                    continue;
                }
                if (ours) {
                    m_waitingForKey = false;
                    const std::int64_t at =
                        m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : m_packet->pts;
                    const bool skipping = at != AV_NOPTS_VALUE && at < allFrom;
                    m_codec->skip_frame = skipping ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                    if (skipping) {
                        const std::int64_t shownAt =
                            m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : at;
                        m_skippedUpTo = std::max(m_skippedUpTo, shownAt);
                    }
                    av().avcodec_send_packet(m_codec, m_packet);
                }
                av().av_packet_unref(m_packet);
                if (!ours) continue;
            } else {
                av().avcodec_send_packet(m_codec, nullptr); // what the decoder still holds
            }
            while (av().avcodec_receive_frame(m_codec, m_frame) == 0) {
                std::int64_t ts = m_frame->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) ts = m_frame->pts;
                if (ts == AV_NOPTS_VALUE) { // no time to go by: this frame it is
                    forgetShown();
                    return scaled(width, maxHeight);
                }
                if (!told) {
                    told = true;
                    if (target - ts >= m_frameTicks && progress.keyFrame) {
                        // m_shown is empty since the seek: it holds the frame while it is
                        // scaled.
                        av().av_frame_ref(m_shown, m_frame);
                        const QImage key = scaled(width, maxHeight);
                        av().av_frame_unref(m_frame);
                        av().av_frame_move_ref(m_frame, m_shown);
                        if (!key.isNull()) progress.keyFrame(key, secondsAt(ts));
                    }
                }
                if (ts <= target) {
                    // Shown at the target unless a later frame still is.
                    av().av_frame_unref(m_shown);
                    av().av_frame_move_ref(m_shown, m_frame);
                    m_shownTicks = ts;
                    if (ts == target) return pictureOf(m_shown, width, maxHeight);
                    continue;
                }
                // Past the target: the frame before it is the one shown then, or this one
                // where the target lies before the first frame. This one is kept.
                if (m_shownTicks != AV_NOPTS_VALUE) {
                    std::swap(m_frame, m_shown);
                } else {
                    av().av_frame_unref(m_shown);
                    av().av_frame_ref(m_shown, m_frame);
                }
                m_shownTicks = ts;
                return scaled(width, maxHeight);
            }
            if (!more) {
                // The end: the last frame is shown from then on. The drained decoder starts
                // afresh at a key frame next time.
                QImage picture = m_shownTicks != AV_NOPTS_VALUE
                                     ? pictureOf(m_shown, width, maxHeight)
                                     : QImage();
                forgetShown();
                return picture;
            }
        }
        return {};
    }

    QImage scaled(int width, int maxHeight) {
        const int fw = m_frame->width, fh = m_frame->height;
        if (fw <= 0 || fh <= 0 || m_frame->format < 0) return {};
        AVRational sar =
            av().av_guess_sample_aspect_ratio(m_format, m_format->streams[m_stream], m_frame);
        const double pixelAspect = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
        const double displayAspect = fw * pixelAspect / fh;
        int w = std::max(2, width);
        int h = int(std::lround(w / displayAspect));
        if (h > maxHeight) { // a tall clip is bounded by its height instead
            h = maxHeight;
            w = std::max(2, int(std::lround(h * displayAspect)));
        }
        h = std::max(2, h);
        m_scaler =
            av().sws_getCachedContext(m_scaler, fw, fh, AVPixelFormat(m_frame->format), w, h,
                                      AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler) return {};
        // The scaler's vector code writes whole blocks: past a row's last pixel and, at the
        // last row, past the picture. It gets an aligned buffer with room for that, and the
        // window a copy of exactly w x h.
        ScaledRows target(w, h);
        if (!target.data) return {};
        std::uint8_t* planes[4] = {target.data.get(), nullptr, nullptr, nullptr};
        int strides[4] = {target.stride, 0, 0, 0};
        const int rows =
            av().sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, fh, planes, strides);
        av().av_frame_unref(m_frame);
        if (rows != h) return {};
        return QImage(target.data.get(), w, h, target.stride, QImage::Format_RGB32).copy();
    }

    struct ScaledRows {
        static constexpr int kAlign = 64;
        ScaledRows(int w, int h)
            : stride((w * 4 + kAlign - 1) / kAlign * kAlign),
              data(static_cast<std::uint8_t*>(
                       std::aligned_alloc(kAlign, std::size_t(stride) * std::size_t(h + 2))),
                   &std::free) {}
        int stride;
        std::unique_ptr<std::uint8_t, decltype(&std::free)> data;
    };

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scaler = nullptr;
    int m_stream = -1;
    Abandoned m_abandoned;
    // The last frame decoded, kept while the decoder may go on from it.
    AVFrame* m_shown = nullptr;
    std::int64_t m_shownTicks = AV_NOPTS_VALUE;
    std::int64_t m_frameTicks = 1; // one frame's duration in the stream's time base
    bool m_waitingForKey = false;  // since the last seek
    // The latest time of a frame that may have been skipped since the last seek.
    std::int64_t m_skippedUpTo = INT64_MIN;
    // Key frames of a file that cannot be searched by time, in order, as far as it was read.
    struct KeyFrame {
        std::int64_t ticks = 0;
        std::int64_t from = 0; // where to read from for it to come next
    };
    std::vector<KeyFrame> m_keyFrames;
    bool m_unsearchable = false;
    bool m_scannedToEnd = false;
};

} // namespace

std::unique_ptr<FrameDecoder> makeFfmpegDecoder() {
    return std::make_unique<FfmpegDecoder>();
}

} // namespace kes
