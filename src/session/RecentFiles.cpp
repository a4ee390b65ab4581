#include "session/RecentFiles.h"

#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/StateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

// GIO names a member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

namespace kes {

namespace {

// A list replaced by someone else each time it is about to be written is left for now;
// unless a write of ours displaced theirs: what they wrote is not dropped before it is in.
constexpr int kAttempts = 8;
constexpr int kAttemptsToMerge = 200;
// After a write that displaced another program's, the list is looked at again after 10 ms,
// then twice as long each time, for 3 s.
constexpr int kFirstCheckMs = 10;
constexpr int kWatchMs = 3000;
constexpr char kPrivacySchema[] = "org.gnome.desktop.privacy";

void say(const QString& line) {
    std::fprintf(stderr, "kestrunedirodeze: %s\n", qUtf8Printable(line));
}

struct GFree {
    void operator()(GBookmarkFile* p) const { g_bookmark_file_free(p); }
    void operator()(GDateTime* p) const { g_date_time_unref(p); }
    void operator()(GError* p) const { g_error_free(p); }
    void operator()(char* p) const { g_free(p); }
    void operator()(char** p) const { g_strfreev(p); }
};
template <class T> using GPtr = std::unique_ptr<T, GFree>;

struct Own {
    GPtr<GDateTime> stamp;
    qsizetype index = 0; // of two with one time (other writers), the later in the file came later
    QByteArray uri;
};

// The bookmarks this program registered, the latest first.
std::vector<Own> ownOf(GBookmarkFile* bookmarks) {
    std::vector<Own> found;
    gsize n = 0;
    GPtr<char*> uris(g_bookmark_file_get_uris(bookmarks, &n));
    for (gsize i = 0; i < n; ++i) {
        GDateTime* stamp = nullptr;
        if (!g_bookmark_file_get_application_info(bookmarks, uris.get()[i],
                                                  RecentFiles::kApplication, nullptr, nullptr,
                                                  &stamp, nullptr))
            continue;
        found.push_back({GPtr<GDateTime>(g_date_time_ref(stamp)), qsizetype(i), uris.get()[i]});
    }
    std::sort(found.begin(), found.end(), [](const Own& a, const Own& b) {
        const int c = g_date_time_compare(a.stamp.get(), b.stamp.get());
        return c != 0 ? c > 0 : a.index > b.index;
    });
    return found;
}

QStringList filesOf(const std::vector<Own>& own) {
    QStringList files;
    for (const Own& o : own) {
        GPtr<char> name(g_filename_from_uri(o.uri.constData(), nullptr, nullptr));
        if (name) files << nameText(QByteArrayView(name.get()));
    }
    return files;
}

// Drops the player's own entries past its share or older than the desktop keeps them; a
// bookmark no other program registered goes with them.
void prune(GBookmarkFile* bookmarks, const RecentFiles::Desktop& desktop, GDateTime* now) {
    GPtr<GDateTime> oldest(desktop.maxAgeDays > 0 ? g_date_time_add_days(now, -desktop.maxAgeDays)
                                                  : nullptr);
    const std::vector<Own> own = ownOf(bookmarks);
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (int(i) < RecentFiles::kOwnEntries &&
            !(oldest && g_date_time_compare(own[i].stamp.get(), oldest.get()) < 0))
            continue;
        const char* uri = own[i].uri.constData();
        g_bookmark_file_remove_application(bookmarks, uri, RecentFiles::kApplication, nullptr);
        gsize apps = 0;
        GPtr<char*> left(g_bookmark_file_get_applications(bookmarks, uri, &apps, nullptr));
        if (apps == 0) g_bookmark_file_remove_item(bookmarks, uri, nullptr);
    }
}

// A list as GLib reads it (an empty file is an empty list); null, with why in `error`
// where asked, when GLib refuses it.
GPtr<GBookmarkFile> parsed(const QByteArray& data, GError** error = nullptr) {
    GPtr<GBookmarkFile> b(g_bookmark_file_new());
    if (!data.trimmed().isEmpty() &&
        !g_bookmark_file_load_from_data(b.get(), data.constData(), gsize(data.size()), error))
        return nullptr;
    return b;
}

QByteArray dataOf(GBookmarkFile* b) {
    gsize length = 0;
    GPtr<char> data(g_bookmark_file_to_data(b, &length, nullptr));
    return data ? QByteArray(data.get(), qsizetype(length)) : QByteArray();
}

bool sameTime(GDateTime* a, GDateTime* b) {
    return (!a && !b) || (a && b && g_date_time_compare(a, b) == 0);
}

// A time GLib does not have counts as the earliest.
bool earlier(GDateTime* a, GDateTime* b) {
    return b && (!a || g_date_time_compare(a, b) < 0);
}

// Whether the bookmark of `uri` differs between the two lists as a writer would change it:
// every change GLib makes touches the modified date, a visit the visited one, a start the
// application's count and time.
bool changedBetween(GBookmarkFile* a, GBookmarkFile* b, const char* uri) {
    if (!sameTime(g_bookmark_file_get_modified_date_time(a, uri, nullptr),
                  g_bookmark_file_get_modified_date_time(b, uri, nullptr)) ||
        !sameTime(g_bookmark_file_get_visited_date_time(a, uri, nullptr),
                  g_bookmark_file_get_visited_date_time(b, uri, nullptr)))
        return true;
    gsize na = 0, nb = 0;
    GPtr<char*> appsA(g_bookmark_file_get_applications(a, uri, &na, nullptr));
    GPtr<char*> appsB(g_bookmark_file_get_applications(b, uri, &nb, nullptr));
    if (na != nb) return true;
    for (gsize i = 0; i < na; ++i) {
        const char* app = appsA.get()[i];
        unsigned countA = 0, countB = 0;
        GDateTime *stampA = nullptr, *stampB = nullptr;
        if (!g_bookmark_file_get_application_info(b, uri, app, nullptr, &countB, &stampB, nullptr))
            return true;
        g_bookmark_file_get_application_info(a, uri, app, nullptr, &countA, &stampA, nullptr);
        if (countA != countB || !sameTime(stampA, stampB)) return true;
    }
    return false;
}

QByteArray bookmarkElements(const QByteArray& xbel) {
    const qsizetype first = xbel.indexOf("<bookmark ");
    const QByteArray end = "</bookmark>";
    const qsizetype last = xbel.lastIndexOf(end);
    if (first < 0 || last < first) return {};
    qsizetype to = last + end.size();
    if (to < xbel.size() && xbel[to] == '\n') ++to;
    return "  " + xbel.mid(first, to - first);
}

} // namespace

QByteArray mergeRecentChanges(const QByteArray& ours, const QByteArray& base,
                              const QByteArray& theirs, bool* took) {
    if (took) *took = false;
    const GPtr<GBookmarkFile> o = parsed(ours);
    const GPtr<GBookmarkFile> b = parsed(base);
    const GPtr<GBookmarkFile> t = parsed(theirs);
    if (!o || !t) return ours;
    const GPtr<GBookmarkFile> empty(g_bookmark_file_new());
    GBookmarkFile* before = b ? b.get() : empty.get();
    // What theirs lacks is not taken as removed: theirs may have been written on a version
    // that lacked it (one of ours, before their earlier write was merged back in). What they
    // left as it was and ours lacks was removed since, and stays out.
    // Their bookmarks go over as GLib wrote them: read and set again through its functions, an
    // application's command line would come back expanded with the file's URI.
    bool taken = false;
    gsize n = 0;
    GPtr<char*> theirUris(g_bookmark_file_get_uris(t.get(), &n));
    for (gsize i = 0; i < n; ++i) {
        const char* uri = theirUris.get()[i];
        // Changed since the list we read, and no older than what we hold now.
        const bool newer =
            !g_bookmark_file_has_item(before, uri) || changedBetween(before, t.get(), uri);
        const bool take =
            newer && (!g_bookmark_file_has_item(o.get(), uri) ||
                      (changedBetween(o.get(), t.get(), uri) &&
                       !earlier(g_bookmark_file_get_modified_date_time(t.get(), uri, nullptr),
                                g_bookmark_file_get_modified_date_time(o.get(), uri, nullptr))));
        if (take) {
            g_bookmark_file_remove_item(o.get(), uri, nullptr);
            taken = true;
        } else {
            g_bookmark_file_remove_item(t.get(), uri, nullptr);
        }
    }
    QByteArray merged = dataOf(o.get());
    if (!taken) return merged;
    const qsizetype root = merged.lastIndexOf("</xbel>");
    if (root < 0) return ours;
    merged.insert(root, bookmarkElements(dataOf(t.get())));
    if (!parsed(merged)) return ours;
    if (took) *took = true;
    return merged;
}

QString userRecentFilesPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("recently-used.xbel"));
}

RecentFiles::Desktop RecentFiles::desktop() {
    Desktop d;
    // Only where the schema is installed: GSettings ends the program for an unknown one.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, kPrivacySchema, TRUE) : nullptr;
    if (!schema) return d;
    if (g_settings_schema_has_key(schema, "remember-recent-files") &&
        g_settings_schema_has_key(schema, "recent-files-max-age")) {
        // A context of its own: the default one is the window's event loop.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        d.remember = g_settings_get_boolean(settings, "remember-recent-files");
        d.maxAgeDays = g_settings_get_int(settings, "recent-files-max-age");
        g_object_unref(settings);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    g_settings_schema_unref(schema);
    return d;
}

void RecentFiles::setLatest(QStringList files) {
    m_own = std::move(files);
    m_cached = true;
}

QStringList RecentFiles::latest(int count) const {
    if (m_cached) return m_own.mid(0, count);
    RecentFiles reader(m_path);
    reader.refresh();
    return reader.m_own.mid(0, count);
}

void RecentFiles::refresh() {
    m_own.clear();
    const Desktop desktop = RecentFiles::desktop();
    if (!desktop.remember || desktop.maxAgeDays == 0) return;
    const StateRead r = readStateFile(m_path, kMaxFileBytes);
    if (r.status != StateRead::Ok) return;
    if (const GPtr<GBookmarkFile> bookmarks = parsed(r.data))
        m_own = filesOf(ownOf(bookmarks.get()));
}

bool RecentFiles::add(const QString& path) {
    if (m_off) return false;
    const Desktop desktop = RecentFiles::desktop();
    if (!desktop.remember || desktop.maxAgeDays == 0) return false;
    GPtr<char> uri(g_filename_to_uri(localPath(path).constData(), nullptr, nullptr));
    if (!uri) return false;
    const QByteArray mime =
        QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
    return write([&](GBookmarkFile* b) {
        // Each start later than the one before, even within a microsecond: the list's order.
        GPtr<GDateTime> now(g_date_time_new_now_utc());
        const std::vector<Own> own = ownOf(b);
        if (!own.empty() && g_date_time_compare(now.get(), own.front().stamp.get()) <= 0)
            now.reset(g_date_time_add(own.front().stamp.get(), 1));
        const bool known = g_bookmark_file_has_item(b, uri.get());
        if (!known) g_bookmark_file_set_added_date_time(b, uri.get(), now.get());
        GPtr<char> type(g_bookmark_file_get_mime_type(b, uri.get(), nullptr));
        if (!type) g_bookmark_file_set_mime_type(b, uri.get(), mime.constData());
        unsigned count = 0;
        g_bookmark_file_get_application_info(b, uri.get(), kApplication, nullptr, &count, nullptr,
                                             nullptr);
        g_bookmark_file_set_application_info(b, uri.get(), kApplication, kExec, int(count) + 1,
                                             now.get(), nullptr);
        g_bookmark_file_set_modified_date_time(b, uri.get(), now.get());
        g_bookmark_file_set_visited_date_time(b, uri.get(), now.get());
        prune(b, desktop, now.get());
    });
}

int RecentFiles::checkIn() const {
    if (m_theirs.isEmpty() || m_off) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          m_watchUntil - std::chrono::steady_clock::now())
                          .count();
    return int(std::clamp<qint64>(left, 0, qint64(kFirstCheckMs) << std::min(m_checks, 10)));
}

void RecentFiles::settle() {
    if (m_theirs.isEmpty() || m_off) return;
    if (std::chrono::steady_clock::now() >= m_watchUntil) {
        m_theirs.clear();
        m_written.clear();
        return;
    }
    ++m_checks;
    if (fileHolds(m_path, m_written)) return; // most looks find the list as we left it
    write({});
}

bool RecentFiles::write(const std::function<void(GBookmarkFile*)>& change) {
    m_error.clear();
    for (int attempt = 0;; ++attempt) {
        // Out of turns with what others wrote still to put in: the watch tries again later.
        if (attempt == (m_theirs.isEmpty() ? kAttempts : kAttemptsToMerge)) return false;
        if (attempt > 1) // two writers in step: one of them waits a little
            std::this_thread::sleep_for(
                std::chrono::microseconds(QRandomGenerator::global()->bounded(500, 4000)));
        const StateRead r = readStateFile(m_path, kMaxFileBytes);
        switch (r.status) {
        case StateRead::TooLarge:
            m_off = true;
            say(QStringLiteral("%1 is larger than %2 MiB: it is not read, and the files played "
                               "are not added to it in this run")
                    .arg(m_path)
                    .arg(kMaxFileBytes >> 20));
            return false;
        case StateRead::NotRegular:
        case StateRead::Failed:
            m_off = true;
            say(QStringLiteral("%1 cannot be read (%2): the files played are not added to it in "
                               "this run")
                    .arg(m_path, r.error));
            return false;
        case StateRead::Missing:
            if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) return false;
            break;
        case StateRead::Ok:
            break;
        }
        // What others wrote that ours displaced goes in first.
        bool took = false;
        const QByteArray data =
            m_theirs.isEmpty() ? r.data : mergeRecentChanges(r.data, {}, m_theirs, &took);
        GError* error = nullptr;
        GPtr<GBookmarkFile> bookmarks = parsed(data, &error);
        if (!bookmarks) {
            // Not a list GLib reads: not ours to replace.
            const GPtr<GError> owned(error);
            if (!std::exchange(m_toldDamaged, true))
                say(QStringLiteral("%1 is not a bookmark file GLib reads (%2): it is left as it "
                                   "is")
                        .arg(m_path, QString::fromUtf8(error->message)));
            return false;
        }
        if (!change && !took) return true; // nothing of theirs is missing
        if (change) change(bookmarks.get());

        const QByteArray bytes = dataOf(bookmarks.get());
        if (bytes.isEmpty()) return false;
        try {
            StateRead displaced;
            if (!replaceFile(m_path, bytes, &r, &displaced)) {
                // Another program wrote meanwhile: what it changed goes into every later
                // write, and the list is watched a while after one stands.
                bool changed = false;
                QByteArray theirs =
                    displaced.status == StateRead::Ok
                        ? mergeRecentChanges(m_theirs, r.data, displaced.data, &changed)
                        : QByteArray();
                if (changed) {
                    m_theirs = std::move(theirs);
                    watch();
                }
                continue;
            }
        } catch (const StepFailed& failure) {
            logFailedStep(failure);
            m_error = failure.message();
            return false;
        }
        m_own = filesOf(ownOf(bookmarks.get()));
        if (!m_theirs.isEmpty()) {
            // A program that read a version of ours put in before theirs was merged back
            // may still write on it: until the watch ends, what it drops goes back in.
            m_written = bytes;
            watch();
        }
        return true;
    }
}

void RecentFiles::watch() {
    m_watchUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchMs);
    m_checks = 0;
}

} // namespace kes
