#include "search/NamePattern.h"

#include "shared/FileNames.h"

#include <algorithm>

namespace kes {

NamePattern::NamePattern(const QString& pattern) : m_text(pattern) {
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
        m_kind = Kind::All;
    } else if (pattern.startsWith(QLatin1Char('*')) && !pattern.mid(1).contains(QLatin1Char('*')) &&
               !pattern.mid(1).contains(QLatin1Char('?'))) {
        m_kind = Kind::Suffix;
        m_suffix = pattern.mid(1);
        if (std::all_of(m_suffix.begin(), m_suffix.end(),
                        [](QChar c) { return c.unicode() < 0x80; }))
            m_asciiTail = m_suffix.toLatin1();
    } else {
        m_kind = Kind::Wildcard;
        m_folded = pattern.toCaseFolded();
    }
}

bool NamePattern::matches(QStringView name) const {
    switch (m_kind) {
    case Kind::All:
        return true;
    case Kind::Suffix:
        return name.endsWith(m_suffix, Qt::CaseInsensitive);
    case Kind::Wildcard:
        break;
    }
    // Greedy matching with one backtrack point: linear for patterns with one "*",
    // never exponential.
    const QString n = name.toString().toCaseFolded();
    const QString& p = m_folded;
    qsizetype ni = 0, pi = 0, star = -1, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('?') || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            star = pi++;
            mark = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

bool NamePattern::matchesEncoded(QByteArrayView name) const {
    if (m_kind == Kind::All) return true;
    if (m_kind == Kind::Suffix && !m_asciiTail.isEmpty()) {
        const qsizetype n = m_asciiTail.size();
        // Decoding never gives more characters than bytes, so a shorter name cannot end
        // in the tail; and ASCII bytes decode to themselves wherever they stand, so a
        // tail of plain ASCII bytes is the tail of the decoded name.
        if (name.size() < n) return false;
        const QByteArrayView tail = name.last(n);
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return uchar(c) < 0x80; }))
            return tail.compare(m_asciiTail, Qt::CaseInsensitive) == 0;
    }
    // Letters outside ASCII may fold onto ASCII ones (the Kelvin sign onto "k"): only
    // the decoded name can tell.
    return matches(nameText(name));
}

} // namespace kes
