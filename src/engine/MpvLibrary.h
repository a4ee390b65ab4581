#pragma once
// libmpv, opened on first use rather than linked: it brings in some two hundred
// libraries (FFmpeg, codecs, sound servers) that a player window on screen does not need
// yet, and resolving them at start-up took most of the time before the window appeared.

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace kes {

#define KES_MPV_FUNCTIONS(X)                                                                       \
    X(create)                                                                                      \
    X(initialize)                                                                                  \
    X(terminate_destroy)                                                                           \
    X(set_option_string)                                                                           \
    X(observe_property)                                                                            \
    X(request_log_messages)                                                                        \
    X(set_wakeup_callback)                                                                         \
    X(wait_event)                                                                                  \
    X(command_async)                                                                               \
    X(set_property_async)                                                                          \
    X(get_property_async)                                                                          \
    X(hook_add)                                                                                    \
    X(hook_continue)                                                                               \
    X(render_context_create)                                                                       \
    X(render_context_free)                                                                         \
    X(render_context_render)                                                                       \
    X(render_context_report_swap)                                                                  \
    X(render_context_set_update_callback)                                                          \
    X(render_context_update)

struct MpvLibrary {
#define KES_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    KES_MPV_FUNCTIONS(KES_MPV_POINTER)
#undef KES_MPV_POINTER
};

// The library, opened once; nullptr when it is missing or lacks a function we call.
const MpvLibrary* mpvLibrary();

} // namespace kes
