#include "engine/MpvLibrary.h"

#include <dlfcn.h>
#include <string>

namespace kes {

namespace {

const MpvLibrary* open() {
    // The major version the headers were written for; another one may differ in ABI.
    const std::string soname = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
    // Lazily bound: resolving every symbol of its two hundred libraries up front made the
    // load a third longer (177 against 124 ms), for functions most runs never call.
    void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return nullptr;
    static MpvLibrary lib;
    bool complete = true;
#define KES_MPV_RESOLVE(name)                                                                      \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, "mpv_" #name));                  \
    complete = complete && lib.name != nullptr;
    KES_MPV_FUNCTIONS(KES_MPV_RESOLVE)
#undef KES_MPV_RESOLVE
    // Kept open for the rest of the run: its threads and codecs stay in use.
    return complete ? &lib : nullptr;
}

} // namespace

const MpvLibrary* mpvLibrary() {
    static const MpvLibrary* const lib = open();
    return lib;
}

} // namespace kes
