#pragma once
// Read-only access to a compiled HTML help file (.chm) through chmlib.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct chmFile;

namespace kes {

// One line of a help file's table of contents.
struct ContentsEntry {
    QString name;
    QString local; // page inside the help file, "" for a heading without a page
    int depth = 0; // 0 for the top level
};

class ChmArchive {
  public:
    // nullptr when the file is missing or is no help file.
    static std::unique_ptr<ChmArchive> open(const QString& fileName);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // A file inside the archive by its path ("/index.html" or "index.html").
    std::optional<QByteArray> read(const QString& path) const;
    bool contains(const QString& path) const;
    QStringList files() const; // every stored file, as "/path"

    // From the archive's own settings; defaultTopic falls back to the first page.
    QString title() const { return m_title; }
    QString defaultTopic() const { return m_defaultTopic; }
    QList<ContentsEntry> contents() const;

  private:
    explicit ChmArchive(chmFile* handle);
    void readSystem();
    chmFile* m_handle = nullptr;
    QString m_title;
    QString m_defaultTopic;
    QString m_contentsFile;
};

// The entries of a sitemap (.hhc) in document order.
QList<ContentsEntry> parseSitemap(const QByteArray& hhc);

// Text stored by the help compiler: UTF-8 when it is valid, else the Chinese code page.
QString decodeHelpText(const QByteArray& bytes);

} // namespace kes
