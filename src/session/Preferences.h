#pragma once
// The few choices kept from one run to the next: the loop mode and whether positions are
// remembered. A JSON file in the user's configuration folder, replaced as a whole.

#include <QByteArray>
#include <QString>
#include <functional>

namespace kes {

// What the advance does at an item's end: go on and stop after the last entry, play the
// same item again, or go on and start the first entry after the last.
enum class LoopMode { Off, Entry, List };

// ~/.config/kestrunedirodeze ($XDG_CONFIG_HOME/kestrunedirodeze).
QString userConfigFolder();

class Preferences {
  public:
    // Reads `folder`/settings.json now; what is missing or unreadable takes its first-run value.
    explicit Preferences(QString folder);
    // First-run values until takeKept() brings what another thread read.
    enum Deferred { ReadLater };
    Preferences(QString folder, Deferred);

    QString folder() const { return m_folder; }
    QString file() const;
    LoopMode loopMode() const { return m_loop; }
    bool rememberPositions() const { return m_resume; }
    // Each writes the file at once (or hands it to the writer); false when it could not be.
    bool setLoopMode(LoopMode mode);
    bool setRememberPositions(bool on);

    // What the file holds, read on the caller's thread; first-run values for what it lacks.
    struct Kept {
        LoopMode loop = LoopMode::Off;
        bool remember = false;
    };
    static Kept read(const QString& folder);
    // A deferred read arrives: the choices not changed meanwhile take the kept values, and
    // whoever waits for them hears of it.
    void takeKept(const Kept& kept);
    void whenKept(std::function<void()> heard) { m_heard = std::move(heard); }
    // Where save() hands the file's new contents instead of writing them itself.
    void setWriter(std::function<void(const QString& file, const QByteArray& data)> writer) {
        m_writer = std::move(writer);
    }
    QByteArray contents() const;

  private:
    bool save() const;

    QString m_folder;
    LoopMode m_loop = LoopMode::Off;
    bool m_resume = false;
    bool m_loopSet = false;
    bool m_resumeSet = false;
    // Deferred and not read yet: a change is written once the rest is known, so that the
    // other choice is not written back as its first-run value.
    bool m_waiting = false;
    mutable bool m_unsaved = false;
    std::function<void()> m_heard;
    std::function<void(const QString&, const QByteArray&)> m_writer;
};

// Writes `data` to `path` as replaceFile() does, making the folder first; false when it
// could not be written (the old file is then whole), with the reason in `error`.
bool writeWhole(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace kes
