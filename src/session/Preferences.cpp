/*
 * Reads and writes the loop mode and the choice to remember positions as one JSON object. The
 * values come from read() at construction, or later through takeKept(); read() touches no member,
 * so it can run on another thread. Setters change the value in memory first and then call save(),
 * which waits for a deferred read, hands the contents to a writer, or writes them itself.
 */
#include "session/Preferences.h"

#include "shared/Failure.h"
#include "shared/StateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace kes {

namespace {

// A settings file is a few dozen bytes; anything past this is not one.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

// Both contents() and read() use these names, so a changed name makes files holding the old one
// read as Off.
const char* loopName(LoopMode m) {
    switch (m) {
    case LoopMode::Entry:
        return "entry";
    case LoopMode::List:
        return "list";
    case LoopMode::Off:
        break;
    }
    return "off";
}

} // namespace

QString userConfigFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kestrunedirodeze"));
}

bool writeWhole(const QString& path, const QByteArray& data, QString* error) {
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            fail(FailCode::General, QStringLiteral("cannot make the folder"));
        replaceFile(path, data);
        return true;
    } catch (const StepFailed& failure) {
        // A StepFailed ends here: callers get false and, if they passed `error`, the message. On
        // success `error` is left untouched.
        logFailedStep(failure);
        if (error) *error = failure.message();
        return false;
    }
}

Preferences::Preferences(QString folder) : m_folder(std::move(folder)) {
    const Kept kept = read(m_folder);
    m_loop = kept.loop;
    m_resume = kept.remember;
}

Preferences::Preferences(QString folder, Deferred) : m_folder(std::move(folder)), m_waiting(true) {}

QString Preferences::file() const {
    return QDir(m_folder).filePath(QStringLiteral("settings.json"));
}

Preferences::Kept Preferences::read(const QString& folder) {
    Kept kept;
    const StateRead r =
        readStateFile(QDir(folder).filePath(QStringLiteral("settings.json")), kMaxSettingsBytes);
    if (r.status != StateRead::Ok) return kept;
    // Text that does not parse yields an empty object, and so the first-run values.
    const QJsonObject o = QJsonDocument::fromJson(r.data).object();
    const QString loop = o.value(QStringLiteral("loop")).toString();
    for (LoopMode m : {LoopMode::Off, LoopMode::Entry, LoopMode::List})
        if (loop == QLatin1String(loopName(m))) kept.loop = m;
    kept.remember = o.value(QStringLiteral("rememberPositions")).toBool(false);
    return kept;
}

void Preferences::takeKept(const Kept& kept) {
    // If List was chosen while waiting and the file holds "entry" and true, List stays,
    // remembering turns on, and save() writes both.
    if (!m_loopSet) m_loop = kept.loop;
    if (!m_resumeSet) m_resume = kept.remember;
    // Must come before save(), which would otherwise only mark the change as unsaved again.
    m_waiting = false;
    if (m_unsaved) save();
    if (m_heard) m_heard();
}

bool Preferences::setLoopMode(LoopMode mode) {
    m_loop = mode;
    m_loopSet = true;
    return save();
}

bool Preferences::setRememberPositions(bool on) {
    m_resume = on;
    m_resumeSet = true;
    return save();
}

QByteArray Preferences::contents() const {
    QJsonObject o;
    o.insert(QStringLiteral("loop"), QLatin1String(loopName(m_loop)));
    o.insert(QStringLiteral("rememberPositions"), m_resume);
    return QJsonDocument(o).toJson();
}

bool Preferences::save() const {
    if (m_waiting) {
        // True here means postponed, and with a writer it means handed over; only the direct write
        // below reports whether the file was written.
        m_unsaved = true;
        return true;
    }
    m_unsaved = false;
    if (m_writer) {
        m_writer(file(), contents());
        return true;
    }
    return writeWhole(file(), contents());
}

} // namespace kes
