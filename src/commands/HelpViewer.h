#pragma once
// The help window: shows the pages of the program's compiled help file, with its
// table of contents, working links and pictures. Nothing is fetched from outside it.

#include "commands/ChmArchive.h"

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <memory>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace kes {

class MessageBoxService;

// A text browser whose pages, pictures and style sheets come from one help file.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    HelpBrowser(const ChmArchive& archive, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;
    // A page of the help file as a URL of this browser ("chm:/index.html").
    static QUrl pageUrl(const QString& path);

  private:
    void followLink(const QUrl& link);
    const ChmArchive& m_archive;
};

class HelpViewer : public QWidget {
    Q_OBJECT
  public:
    // Opens the help file in a new window, not yet shown; when it cannot be read,
    // tells the user so and gives nullptr.
    static HelpViewer* open(const QString& fileName, MessageBoxService& messages);
    ~HelpViewer() override;

    const QString& fileName() const { return m_fileName; }
    const ChmArchive& archive() const { return *m_archive; }
    HelpBrowser* browser() const { return m_browser; }
    QTreeWidget* contentsTree() const { return m_contents; }

    // Shows the window, in front, at the help file's default topic.
    void showDefaultTopic();
    void showPage(const QString& path);

  private:
    HelpViewer(const QString& fileName, std::unique_ptr<ChmArchive> archive);
    void fillContents();
    void selectContentsFor(const QUrl& url);

    QString m_fileName;
    std::unique_ptr<ChmArchive> m_archive;
    HelpBrowser* m_browser = nullptr;
    QTreeWidget* m_contents = nullptr;
};

} // namespace kes
