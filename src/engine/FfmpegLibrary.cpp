/*
 * Loads four FFmpeg libraries at run time and fills one table of function pointers from them.
 * ffmpegLibrary() runs open() once and keeps its answer, failure included, so a library installed
 * later is not noticed until the program restarts. open() goes from library handles to symbols and
 * gives out the table only when every lookup succeeded.
 */
#include "engine/FfmpegLibrary.h"

#include <dlfcn.h>
#include <string>

namespace kes {

namespace {

// The major versions the headers were written for; another one may differ in ABI.
void* openMajor(const char* stem, int major) {
    // The stem "libavutil" with major 58 would give "libavutil.so.58".
    const std::string soname = std::string(stem) + ".so." + std::to_string(major);
    return dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
}

const FfmpegLibrary* open() {
    void* format = openMajor("libavformat", LIBAVFORMAT_VERSION_MAJOR);
    void* codec = openMajor("libavcodec", LIBAVCODEC_VERSION_MAJOR);
    void* util = openMajor("libavutil", LIBAVUTIL_VERSION_MAJOR);
    void* scale = openMajor("libswscale", LIBSWSCALE_VERSION_MAJOR);
    if (!format || !codec || !util || !scale) return nullptr;
    static FfmpegLibrary lib;
    bool complete = true;
// Each lambda casts to the type of the slot it is given, so one body serves every signature.
// complete stays false after the first missing symbol, though the remaining lookups still run.
#define KES_AV_RESOLVE_IN(handle)                                                                  \
    [&](auto& slot, const char* symbol) {                                                          \
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, symbol));   \
        complete = complete && slot != nullptr;                                                    \
    }
    const auto inFormat = KES_AV_RESOLVE_IN(format);
    const auto inCodec = KES_AV_RESOLVE_IN(codec);
    const auto inUtil = KES_AV_RESOLVE_IN(util);
    const auto inScale = KES_AV_RESOLVE_IN(scale);
#undef KES_AV_RESOLVE_IN
// #name turns the member's own name into the symbol to look up.
#define KES_AV_FORMAT(name) inFormat(lib.name, #name);
#define KES_AV_CODEC(name) inCodec(lib.name, #name);
#define KES_AV_UTIL(name) inUtil(lib.name, #name);
#define KES_AV_SCALE(name) inScale(lib.name, #name);
    KES_AVFORMAT_FUNCTIONS(KES_AV_FORMAT)
    KES_AVCODEC_FUNCTIONS(KES_AV_CODEC)
    KES_AVUTIL_FUNCTIONS(KES_AV_UTIL)
    KES_SWSCALE_FUNCTIONS(KES_AV_SCALE)
#undef KES_AV_FORMAT
#undef KES_AV_CODEC
#undef KES_AV_UTIL
#undef KES_AV_SCALE
    // Kept open for the rest of the run, as libmpv is.
    return complete ? &lib : nullptr;
}

} // namespace

const FfmpegLibrary* ffmpegLibrary() {
    // Thread-safe: the first caller opens, the others wait for it.
    static const FfmpegLibrary* const lib = open();
    return lib;
}

} // namespace kes
