/*
 * Holds the loop mode and the position-remembering switch in memory and mirrors them to
 * settings.json in the given folder. The constructor fills them from that file; each setter
 * changes its member, then writes both values together. The whole-file writer here also serves the
 * position store and the recently-used list.
 */
#include "player/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace kes {

namespace {

// Used for writing and for reading back, so the two cannot drift apart.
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

bool writeWhole(const QString& path, const QByteArray& data) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(data);
    // An earlier failed write makes the commit fail as well, so this one result covers both.
    return f.commit();
}

Preferences::Preferences(QString folder) : m_folder(std::move(folder)) {
    QFile f(QDir(m_folder).filePath(QStringLiteral("settings.json")));
    if (!f.open(QIODevice::ReadOnly)) return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QString loop = o.value(QStringLiteral("loop")).toString();
    // An unknown or missing name matches none of them and leaves Off.
    for (LoopMode m : {LoopMode::Off, LoopMode::Entry, LoopMode::List})
        if (loop == QLatin1String(loopName(m))) m_loop = m;
    m_resume = o.value(QStringLiteral("rememberPositions")).toBool(false);
}

bool Preferences::setLoopMode(LoopMode mode) {
    // Changed before saving: the choice holds for this run even when false is returned.
    m_loop = mode;
    return save();
}

bool Preferences::setRememberPositions(bool on) {
    m_resume = on;
    return save();
}

bool Preferences::save() const {
    QJsonObject o;
    o.insert(QStringLiteral("loop"), QLatin1String(loopName(m_loop)));
    o.insert(QStringLiteral("rememberPositions"), m_resume);
    return writeWhole(QDir(m_folder).filePath(QStringLiteral("settings.json")),
                      QJsonDocument(o).toJson());
}

} // namespace kes
