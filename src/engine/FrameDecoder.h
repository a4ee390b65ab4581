#pragma once
// Makes single pictures of a video file: the frame shown at a time, small. Used by the
// frame grabber's thread only; FFmpeg's decoder is the one the program uses.

#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>

namespace kes {

class FrameDecoder {
  public:
    // Polled during slow reads; true when the caller no longer wants the answer.
    using Abandoned = std::function<bool()>;

    // What a grab tells and asks while it decodes.
    struct Progress {
        Abandoned abandoned; // nothing of this file is wanted any more
        // Another moment is wanted now: the grab ends, once the key frame has been told.
        std::function<bool()> superseded;
        // The key frame the decoding starts from and its own time, told as soon as it is
        // decoded when the frame asked for lies after it.
        std::function<void(const QImage& picture, double seconds)> keyFrame;
    };

    virtual ~FrameDecoder();
    // Opens a local file by its name's bytes. False when it cannot be read or has no
    // video stream (a cover picture in a sound file does not count).
    virtual bool open(const QByteArray& fileName, const Abandoned& abandoned) = 0;
    // The picture of the frame shown at `seconds`, decoded from the key frame at or before
    // it, `width` pixels wide in the clip's display aspect, at most `maxHeight` tall; a null
    // image when none was made or the grab was given up.
    virtual QImage grab(double seconds, int width, int maxHeight, const Progress& progress) = 0;
    virtual void close() = 0;
};

// FFmpeg's libraries on one thread, reading only the local file it is given.
std::unique_ptr<FrameDecoder> makeFfmpegDecoder();

} // namespace kes
