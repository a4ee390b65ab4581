/*
 * Adds played files to an XBEL bookmark list shared with other applications, and reads back the
 * latest ones this application put there. Both directions parse the whole file afresh and keep no
 * copy between calls. An addition finds or creates the file's bookmark, then our application entry
 * nested inside it, and writes the whole document back with everybody else's entries still in it.
 * The modified time on our own application entry, not the one on the bookmark, decides the order
 * when reading.
 */
#include "player/RecentFiles.h"

#include "player/Preferences.h"
#include "shared/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <tuple>
#include <vector>

namespace kes {

namespace {

const QString kBookmarkNs =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kOwner = QStringLiteral("http://freedesktop.org");

// Read without namespace processing, so that what others wrote is written back as it was;
// the prefixes are the ones every writer of this format uses.
QString nameOf(const QDomElement& e) {
    // "bookmark:application" gives "application"; a tag without a prefix is returned whole.
    return e.tagName().section(QLatin1Char(':'), -1);
}

// The first child of that local name, or a null element. A null parent has no children and gives
// null again, so lookups can be chained without checks between them.
QDomElement child(const QDomElement& parent, const QString& name) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (nameOf(e) == name) return e;
    return {};
}

// Looks up by local name but creates with the prefix. QDomElement is a handle to a shared node, so
// appending to the by-value parent changes the document itself.
QDomElement childOrNew(QDomDocument& doc, QDomElement parent, const QString& qualified) {
    QDomElement e = child(parent, qualified.section(QLatin1Char(':'), -1));
    if (e.isNull()) {
        e = doc.createElement(qualified);
        parent.appendChild(e);
    }
    return e;
}

// The freedesktop.org metadata block of a bookmark, where the applications are listed.
QDomElement metadataOf(const QDomElement& bookmark) {
    // One info element can hold metadata blocks of several owners, so the owner attribute is
    // compared and not just the tag name.
    const QDomElement info = child(bookmark, QStringLiteral("info"));
    for (QDomElement m = info.firstChildElement(); !m.isNull(); m = m.nextSiblingElement())
        if (nameOf(m) == QLatin1String("metadata") &&
            m.attribute(QStringLiteral("owner")) == kOwner)
            return m;
    return {};
}

// Null when any level on the way is absent, which callers take as "not listed by us".
QDomElement ourApplication(const QDomElement& bookmark) {
    const QDomElement apps = child(metadataOf(bookmark), QStringLiteral("applications"));
    for (QDomElement a = apps.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
        if (nameOf(a) == QLatin1String("application") &&
            a.attribute(QStringLiteral("name")) == QLatin1String(RecentFiles::kApplication))
            return a;
    return {};
}

// False when the file is there but no bookmark list: it is not ours to replace.
bool read(const QString& path, QDomDocument& doc) {
    QFile f(path);
    // A missing or blank file is a success that leaves the document empty; add() then builds the
    // root, and latest() finds nothing.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.readAll();
    if (data.trimmed().isEmpty()) return true;
    return doc.setContent(data, false) && nameOf(doc.documentElement()) == QLatin1String("xbel");
}

} // namespace

QString userRecentFilesPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("recently-used.xbel"));
}

bool RecentFiles::add(const QString& path) const {
    QDomDocument doc;
    if (!read(m_path, doc)) return false;
    // No root means there was no list yet: the declaration and an xbel root with both namespace
    // prefixes come first, since the elements created below use those prefixes.
    if (doc.documentElement().isNull()) {
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        QDomElement root = doc.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNs);
        root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNs);
        doc.appendChild(root);
    }
    QDomElement root = doc.documentElement();
    const QString href = fileUrlOf(path); // the bytes of the name, GBK ones too
    QDateTime time = QDateTime::currentDateTimeUtc();
    QDomElement bookmark;
    // Runs to the end even after the href is found, because the time must pass every entry of
    // ours. If an href occurs twice, the last one is updated.
    for (QDomElement b = root.firstChildElement(); !b.isNull(); b = b.nextSiblingElement()) {
        if (nameOf(b) != QLatin1String("bookmark")) continue;
        if (b.attribute(QStringLiteral("href")) == href) bookmark = b;
        // Each start later than the one before, even within a millisecond: the list's order.
        const QDomElement app = ourApplication(b);
        const QDateTime before =
            QDateTime::fromString(app.attribute(QStringLiteral("modified")), Qt::ISODateWithMs);
        // With the clock at .500 and entries of ours at .500 and .700, the time moves to .501 and
        // then .701. A clock set back is covered the same way.
        if (!app.isNull() && before.isValid() && before >= time) time = before.addMSecs(1);
    }
    const QString now = time.toString(Qt::ISODateWithMs);
    if (bookmark.isNull()) {
        bookmark = doc.createElement(QStringLiteral("bookmark"));
        bookmark.setAttribute(QStringLiteral("href"), href);
        // Set only on creation, so a file played again keeps its first date while the two times
        // below move on.
        bookmark.setAttribute(QStringLiteral("added"), now);
        root.appendChild(bookmark);
    }
    bookmark.setAttribute(QStringLiteral("modified"), now);
    bookmark.setAttribute(QStringLiteral("visited"), now);

    QDomElement info = childOrNew(doc, bookmark, QStringLiteral("info"));
    // Searched by owner, not with childOrNew, which would accept another owner's block as ours.
    QDomElement metadata = metadataOf(bookmark);
    if (metadata.isNull()) {
        metadata = doc.createElement(QStringLiteral("metadata"));
        metadata.setAttribute(QStringLiteral("owner"), kOwner);
        info.appendChild(metadata);
    }
    // A type already recorded stays. Otherwise it is derived from the file name alone, without
    // reading the content.
    if (child(metadata, QStringLiteral("mime-type")).isNull()) {
        QDomElement mime = doc.createElement(QStringLiteral("mime:mime-type"));
        mime.setAttribute(
            QStringLiteral("type"),
            QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name());
        metadata.appendChild(mime);
    }
    QDomElement apps = childOrNew(doc, metadata, QStringLiteral("bookmark:applications"));
    // Looked up again from the bookmark, which now surely has the metadata and applications
    // elements to append to.
    QDomElement app = ourApplication(bookmark);
    if (app.isNull()) {
        app = doc.createElement(QStringLiteral("bookmark:application"));
        app.setAttribute(QStringLiteral("name"), QLatin1String(kApplication));
        apps.appendChild(app);
    }
    app.setAttribute(QStringLiteral("exec"), QLatin1String(kExec));
    app.setAttribute(QStringLiteral("modified"), now);
    // A missing or unreadable count reads as 0, so the first start writes 1.
    app.setAttribute(QStringLiteral("count"),
                     app.attribute(QStringLiteral("count"), QStringLiteral("0")).toInt() + 1);
    return writeWhole(m_path, doc.toByteArray(2));
}

QStringList RecentFiles::latest(int count) const {
    QDomDocument doc;
    if (!read(m_path, doc)) return {};
    // Of two with one time (other writers), the one further down the file came later.
    std::vector<std::tuple<QDateTime, int, QString>> found;
    const QDomElement root = doc.documentElement();
    for (QDomElement b = root.firstChildElement(); !b.isNull(); b = b.nextSiblingElement()) {
        if (nameOf(b) != QLatin1String("bookmark")) continue;
        const QDomElement app = ourApplication(b);
        const QUrl url(b.attribute(QStringLiteral("href")));
        // Leaves out bookmarks that only other applications listed, and addresses that are not
        // local files.
        if (app.isNull() || !url.isLocalFile()) continue;
        found.emplace_back(
            QDateTime::fromString(app.attribute(QStringLiteral("modified")), Qt::ISODateWithMs),
            int(found.size()), localFileText(url));
    }
    // Newest first: with equal times, index 5 goes before index 3. Only time and index are
    // compared, so the path never affects the order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) > std::tie(std::get<0>(b), std::get<1>(b));
    });
    QStringList out;
    for (const auto& [when, index, file] : found) {
        // Checked before adding, so a count of 0 or less gives an empty list.
        if (out.size() >= count) break;
        out << file;
    }
    return out;
}

} // namespace kes
