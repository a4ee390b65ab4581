#pragma once
// The GL driver is unloaded at exit before the leak check runs, which then cannot name
// it; pinned, its own leaks meet the suppressions in scripts/lsan.supp. Call it once the
// driver is loaded, in cleanupTestCase().

#include <QByteArray>
#include <dlfcn.h>
#include <link.h>

namespace kes::test {

inline void pinGlDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const QByteArray name(info->dlpi_name);
            if (name.contains("_dri.so") || name.contains("libGLX_mesa"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace kes::test
