// Prints, one to a line as mpv's command line takes them, the options our engine starts its
// core with, so that viewer.py gives mpv the same conditions: the same sound outputs tried,
// the same hardware decoding, no scripts, no on-screen controller or messages. Left out are
// the video output (ours draws through the render API; mpv is given its own) and the key
// bindings, which mpv needs for the Right key that ours takes through its window.
#include "engine/MpvCore.h"

#include <cstdio>
#include <cstring>

int main() {
    for (const kes::CoreOption& o : kes::coreOptions(kes::CoreSettings{})) {
        const char* left[] = {"vo", "input-default-bindings", "input-vo-keyboard"};
        bool skip = false;
        for (const char* name : left)
            skip = skip || std::strcmp(o.name, name) == 0;
        if (!skip) std::printf("--%s=%s\n", o.name, o.value.constData());
    }
}
