/*
 * Shows the pages of one help archive beside a tree of its contents. HelpViewer::open() reads the
 * archive and makes a window only if there is a first page to show. Tree entries, the home button
 * and links in a page all lead to setSource() on the browser, which then fetches the page and its
 * pictures through loadResource(). The browser's sourceChanged signal comes back to the viewer,
 * which marks the matching tree entry, so the tree also follows links and the back and forward
 * buttons.
 */
#include "commands/HelpViewer.h"

#include "shared/Guard.h"
#include "shared/MessageBox.h"
#include "shared/Pictures.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QSplitter>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kes {

namespace {
// Marks a URL as a page of the archive. Links and resources with another scheme are dropped by
// comparing with this.
const QString kScheme = QStringLiteral("chm");
// Holds an entry's path in the archive, on column 0 of its tree item.
constexpr int kLocalRole = Qt::UserRole;
} // namespace

// The archive is only referred to, not owned, and must be there whenever a page or picture is
// loaded.
HelpBrowser::HelpBrowser(const ChmArchive& archive, QWidget* parent)
    : QTextBrowser(parent), m_archive(archive) {
    setObjectName(QStringLiteral("HelpBrowser"));
    // Links are followed here: pages of the help file only, nothing outside it.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

// The leading slash makes the path absolute, so "sound.html" becomes "chm:/sound.html" and
// relative links resolve against it. A "#" in the path would count as part of the file name, which
// is why showPage() splits the anchor off first.
QUrl HelpBrowser::pageUrl(const QString& path) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

void HelpBrowser::followLink(const QUrl& link) {
    // A relative link starts from the page on show: on "chm:/a/b.html", "c.html" means
    // "chm:/a/c.html". A link with a foreign scheme does nothing.
    const QUrl url = link.isRelative() ? source().resolved(link) : link;
    if (url.scheme() == kScheme) setSource(url);
}

// Qt calls this for pages, pictures and style sheets alike. An empty result means that the
// resource is not available, which covers a foreign scheme, a failed read and a picture that
// cannot be decoded.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != kScheme) return {};
    // Folds steps such as "/a/../img/x.gif" into "/img/x.gif" before the lookup. The URL's path
    // excludes the anchor, so an anchor never disturbs the reading.
    const auto bytes = m_archive.read(QDir::cleanPath(url.path()));
    if (!bytes) return {};
    if (type == QTextDocument::ImageResource) {
        QImage image;
        if (image.loadFromData(*bytes)) return image;
        return {};
    }
    return decodeHelpText(*bytes);
}

// The new window has no parent and deletes itself when closed, so a caller that keeps the pointer
// must notice when it becomes invalid.
HelpViewer* HelpViewer::open(const QString& fileName, MessageBoxService& messages) {
    auto archive = ChmArchive::open(fileName);
    // An archive without a default topic counts as unreadable: the window would have no page to
    // begin with.
    if (!archive || archive->defaultTopic().isEmpty()) {
        messages.show(
            QStringLiteral(
                "无法打开帮助文件：\n%1\n\n请确认帮助文件 help.chm 与播放器程序在同一文件夹中。")
                .arg(QDir::toNativeSeparators(fileName)),
            QStringLiteral("帮助"), MsgIcon::Critical);
        return nullptr;
    }
    return new HelpViewer(fileName, std::move(archive));
}

HelpViewer::HelpViewer(const QString& fileName, std::unique_ptr<ChmArchive> archive)
    : m_fileName(fileName), m_archive(std::move(archive)) {
    setObjectName(QStringLiteral("HelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The help window never keeps the program alive on its own.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(programIcon());
    setWindowTitle(m_archive->title().isEmpty() ? QStringLiteral("帮助") : m_archive->title());

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("helpToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_contents->setHeaderLabel(QStringLiteral("目录"));
    m_contents->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_browser = new HelpBrowser(*m_archive, this);

    QAction* back = bar->addAction(QStringLiteral("后退"), m_browser, &QTextBrowser::backward);
    QAction* forward = bar->addAction(QStringLiteral("前进"), m_browser, &QTextBrowser::forward);
    bar->addAction(QStringLiteral("主页"), this, [this] { showPage(m_archive->defaultTopic()); });
    back->setObjectName(QStringLiteral("helpBack"));
    forward->setObjectName(QStringLiteral("helpForward"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    // There is no history yet; the two signals connected below switch the actions on and off from
    // now on.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto* split = new QSplitter(this);
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    // Extra width goes to the page, not to the contents. The sizes 220 and 500 add up to the
    // window's width of 720.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 500});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(split);
    resize(720, 520);

    fillContents();
    const auto showItem = [this](QTreeWidgetItem* item, int /*column*/) {
        const QString local = item->data(0, kLocalRole).toString();
        // An entry without a path is a mere heading, and choosing it leaves the page as it is.
        if (!local.isEmpty()) showPage(local);
    };
    // Activation covers the Enter key, which is no click. Where one gesture raises both signals,
    // the same page is simply asked for twice.
    connectGuarded(m_contents, &QTreeWidget::itemActivated, this, "contents_Activate", showItem);
    connectGuarded(m_contents, &QTreeWidget::itemClicked, this, "contents_Click", showItem);
    connectGuarded(m_browser, &QTextBrowser::sourceChanged, this, "browser_SourceChanged",
                   [this](const QUrl& url) { selectContentsFor(url); });
}

HelpViewer::~HelpViewer() = default;

// The list holds the chain of items from the top level down to the last one added. Cutting it to
// the entry's depth leaves the new item's parent at its end. For depths 0, 1, 3 the third entry is
// limited to 2, the length of the chain, and goes under the second; a following 0 empties the
// chain and starts a new top-level item.
void HelpViewer::fillContents() {
    QList<QTreeWidgetItem*> parents;
    for (const ContentsEntry& e : m_archive->contents()) {
        const int depth = std::min<int>(e.depth, int(parents.size()));
        parents.resize(depth);
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(m_contents)
                                       : new QTreeWidgetItem(parents.last());
        item->setText(0, e.name);
        item->setData(0, kLocalRole, e.local);
        parents.append(item);
    }
    m_contents->expandAll();
}

// Compares without the anchor, so of several entries for one page the first in the tree is marked.
// If none matches, the old mark stays.
void HelpViewer::selectContentsFor(const QUrl& url) {
    const QString path = url.path();
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        QString local = (*it)->data(0, kLocalRole).toString();
        if (!local.startsWith(QLatin1Char('/'))) local.prepend(QLatin1Char('/'));
        if (local.section(QLatin1Char('#'), 0, 0) == path) {
            // The mark follows the page here, so the tree must not report it as a new choice.
            const QSignalBlocker block(m_contents);
            m_contents->setCurrentItem(*it);
            return;
        }
    }
}

void HelpViewer::showPage(const QString& path) {
    // A contents entry may carry an anchor: "sound.html#balance".
    const QString page = path.section(QLatin1Char('#'), 0, 0);
    // Takes all that follows the first "#": "sound.html#balance" gives "balance" and in the end
    // "chm:/sound.html#balance". Without a "#" it is empty and no fragment is set.
    const QString anchor = path.section(QLatin1Char('#'), 1);
    QUrl url = HelpBrowser::pageUrl(page);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    m_browser->setSource(url);
}

// Also serves a window that is already open: it returns to the first page and comes to the front.
// The page is set before show(), so a new window does not appear empty.
void HelpViewer::showDefaultTopic() {
    showPage(m_archive->defaultTopic());
    show();
    raise();
    activateWindow();
}

} // namespace kes
