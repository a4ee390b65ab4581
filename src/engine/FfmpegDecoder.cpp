#include "engine/FfmpegLibrary.h"
#include "engine/FrameDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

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
        // One thread, and a key frame alone: the picture is small and must come quickly
        // without taking a core from the film that plays.
        m_codec->thread_count = 1;
        m_codec->skip_loop_filter = AVDISCARD_ALL;
        m_codec->flags2 |= AV_CODEC_FLAG2_FAST;
        if (av().avcodec_open2(m_codec, codec, nullptr) < 0) return fail();
        m_packet = av().av_packet_alloc();
        m_frame = av().av_frame_alloc();
        if (!m_packet || !m_frame) return fail();
        return true;
    }

    QImage grab(double seconds, int width, int maxHeight, const Abandoned& abandoned) override {
        if (!m_codec || !std::isfinite(seconds)) return {};
        m_abandoned = abandoned;
        // A key frame alone first, taken out of the decoder at once rather than after the
        // frames it would reorder it with; then, for a stream whose key frames do not decode
        // alone (or are not marked), every frame from the seek point on.
        for (const bool keyAlone : {true, false}) {
            m_codec->skip_frame = keyAlone ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
            if (!seek(seconds)) return {};
            if (decodeOne(keyAlone)) return scaled(width, maxHeight);
            if (m_abandoned && m_abandoned()) return {};
        }
        return {};
    }

    void close() override {
        if (!ffmpegLibrary()) return;
        if (m_scaler) av().sws_freeContext(m_scaler);
        m_scaler = nullptr;
        if (m_frame) av().av_frame_free(&m_frame);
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

    bool seek(double seconds) {
        const AVStream* s = m_format->streams[m_stream];
        std::int64_t target = av().av_rescale_q(std::int64_t(std::max(0.0, seconds) * AV_TIME_BASE),
                                                AV_TIME_BASE_Q, s->time_base);
        if (s->start_time != AV_NOPTS_VALUE) target += s->start_time;
        const bool sought =
            av().av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0 ||
            scanTo(target);
        av().avcodec_flush_buffers(m_codec);
        return sought;
    }

    // For files without an index whose time stamps cannot be searched (RealMedia made
    // without one): reads from the start to the last key frame at or before the target,
    // without decoding, and goes back to just before it.
    bool scanTo(std::int64_t target) {
        if (av().av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BYTE) < 0) return false;
        // Where to read from so that the key frame is the next one decoded: the packet
        // before it, since a byte seek to a packet's own place can resume after it.
        std::int64_t from = -1, previous = 0;
        while (av().av_read_frame(m_format, m_packet) >= 0) {
            const bool key = m_packet->stream_index == m_stream &&
                             (m_packet->flags & AV_PKT_FLAG_KEY) && m_packet->pos >= 0;
            const std::int64_t ts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            const std::int64_t pos = m_packet->pos;
            av().av_packet_unref(m_packet);
            if (key && ts != AV_NOPTS_VALUE) {
                if (ts > target && from >= 0) break;
                from = previous;
                if (ts > target || (m_abandoned && m_abandoned())) break;
            }
            if (pos >= 0) previous = pos;
        }
        return from >= 0 && av().av_seek_frame(m_format, m_stream, from, AVSEEK_FLAG_BYTE) >= 0;
    }

    bool decodeOne(bool keyAlone) {
        // Enough for a long group of pictures; a stream that gives nothing by then has
        // nothing to give here.
        constexpr int kMaxPackets = 4000;
        for (int n = 0; n < kMaxPackets; ++n) {
            if (av().av_read_frame(m_format, m_packet) < 0) {
                av().avcodec_send_packet(m_codec, nullptr); // what the decoder still holds
                return av().avcodec_receive_frame(m_codec, m_frame) == 0;
            }
            const bool key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
            // Whatever comes before the key frame cannot be decoded alone.
            const bool ours = m_packet->stream_index == m_stream && (key || !keyAlone);
            if (ours) av().avcodec_send_packet(m_codec, m_packet);
            av().av_packet_unref(m_packet);
            if (ours && av().avcodec_receive_frame(m_codec, m_frame) == 0) return true;
            if (ours && key && keyAlone) {
                // Drained: H.264 would otherwise hold the frame back until two more have
                // been decoded, the next key frames when the others are skipped.
                av().avcodec_send_packet(m_codec, nullptr);
                return av().avcodec_receive_frame(m_codec, m_frame) == 0;
            }
            if (m_abandoned && m_abandoned()) return false;
        }
        return false;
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
};

} // namespace

std::unique_ptr<FrameDecoder> makeFfmpegDecoder() {
    return std::make_unique<FfmpegDecoder>();
}

} // namespace kes
