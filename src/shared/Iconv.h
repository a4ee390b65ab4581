#pragma once
// A glibc iconv converter that stops at the first byte it cannot convert, so the
// caller decides what that byte becomes.

#include "shared/Failure.h"

#include <QByteArray>
#include <QLatin1String>
#include <cerrno>
#include <iconv.h>

namespace kes {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            fail(FailCode::General, QStringLiteral("no converter from %1 to %2")
                                        .arg(QLatin1String(from), QLatin1String(to)));
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts what it can and returns errno for the first stop (0 when all went).
    int convert(const char*& in, size_t& inLeft, QByteArray& out) {
        while (inLeft > 0) {
            const qsizetype used = out.size();
            // Between UTF-8, UTF-16 and GB18030 a byte becomes at most 2 bytes; E2BIG
            // just asks for more.
            out.resize(used + qsizetype(inLeft) * 2 + 16);
            char* src = const_cast<char*>(in);
            char* dst = out.data() + used;
            size_t dstLeft = size_t(out.size() - used);
            const size_t r = iconv(m_cd, &src, &inLeft, &dst, &dstLeft);
            const int err = r == size_t(-1) ? errno : 0;
            in = src;
            out.resize(out.size() - qsizetype(dstLeft));
            if (err != 0 && err != E2BIG) return err;
        }
        return 0;
    }

    // Back to the initial state after a stop.
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t m_cd;
};

} // namespace kes
