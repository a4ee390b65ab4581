/*
 * Lists the FFmpeg functions the program calls, one macro per library, and builds a struct of
 * function pointers from the lists. Each list is expanded twice: here to declare a pointer for
 * every name, and in the loader to look up the same name, so declaration and lookup cannot drift
 * apart. The FFmpeg headers supply the types and the major version numbers. Callers take the
 * struct from ffmpegLibrary() and must check for nullptr before calling through it.
 */
#pragma once
// FFmpeg's libraries, opened on first use rather than linked, for the same reason as
// libmpv: a player window on screen does not need them yet. Opened by the preview
// decoder's own thread, so the loading never holds up the window.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace kes {

// X is applied to each name in turn. A function added here gets both its pointer and its lookup
// with no other edit, but it also becomes required: if the installed library lacks it,
// ffmpegLibrary() returns nullptr for everything.
#define KES_AVFORMAT_FUNCTIONS(X)                                                                  \
    X(avformat_alloc_context)                                                                      \
    X(avformat_open_input)                                                                         \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_close_input)                                                                        \
    X(av_find_best_stream)                                                                         \
    X(av_seek_frame)                                                                               \
    X(av_index_search_timestamp)                                                                   \
    X(avformat_index_get_entry)                                                                    \
    X(av_read_frame)                                                                               \
    X(av_guess_sample_aspect_ratio)

// The packet functions stand here because libavcodec exports them, and this list is looked up
// through that library's handle.
#define KES_AVCODEC_FUNCTIONS(X)                                                                   \
    X(avcodec_find_decoder)                                                                        \
    X(avcodec_alloc_context3)                                                                      \
    X(avcodec_parameters_to_context)                                                               \
    X(avcodec_open2)                                                                               \
    X(avcodec_free_context)                                                                        \
    X(avcodec_send_packet)                                                                         \
    X(avcodec_receive_frame)                                                                       \
    X(avcodec_flush_buffers)                                                                       \
    X(av_packet_alloc)                                                                             \
    X(av_packet_free)                                                                              \
    X(av_packet_unref)

// Frames, dictionaries and timestamp rescaling come from libavutil, so they are looked up through
// its handle.
#define KES_AVUTIL_FUNCTIONS(X)                                                                    \
    X(av_frame_alloc)                                                                              \
    X(av_frame_free)                                                                               \
    X(av_frame_unref)                                                                              \
    X(av_frame_ref)                                                                                \
    X(av_frame_move_ref)                                                                           \
    X(av_dict_set)                                                                                 \
    X(av_dict_free)                                                                                \
    X(av_rescale_q)

#define KES_SWSCALE_FUNCTIONS(X)                                                                   \
    X(sws_getCachedContext)                                                                        \
    X(sws_scale)                                                                                   \
    X(sws_freeContext)

// Members bear the names of the functions they point to, so a call reads like the plain FFmpeg
// call with the table in front. Callers get it as const and cannot change a pointer.
struct FfmpegLibrary {
// The leading :: picks FFmpeg's global declaration rather than the member of the same name.
// decltype only reads its type, so this creates no link-time reference to the function.
#define KES_AV_POINTER(name) decltype(&::name) name = nullptr;
    KES_AVFORMAT_FUNCTIONS(KES_AV_POINTER)
    KES_AVCODEC_FUNCTIONS(KES_AV_POINTER)
    KES_AVUTIL_FUNCTIONS(KES_AV_POINTER)
    KES_SWSCALE_FUNCTIONS(KES_AV_POINTER)
#undef KES_AV_POINTER
};

// The libraries, opened once; nullptr when one is missing or lacks a function we call.
const FfmpegLibrary* ffmpegLibrary();

} // namespace kes
