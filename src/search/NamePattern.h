#pragma once
// The file name patterns of the search window.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kes {

// "*" and "?" wildcards, letter case ignored; "*.*" matches every name, also one
// without a dot, as the file listings of the old platform did.
class NamePattern {
  public:
    explicit NamePattern(const QString& pattern);
    bool matches(QStringView name) const;
    // The same answer for a name as the file system stores it (what nameText turns
    // into text); decodes it only when its bytes alone cannot tell.
    bool matchesEncoded(QByteArrayView name) const;
    const QString& text() const { return m_text; }

  private:
    enum class Kind { All, Suffix, Wildcard };
    Kind m_kind = Kind::Wildcard;
    QString m_text;
    QString m_suffix;       // Kind::Suffix: "*" followed by this literal tail
    QByteArray m_asciiTail; // the tail when it is plain ASCII, else empty
    QString m_folded;       // Kind::Wildcard: the pattern case-folded
};

} // namespace kes
