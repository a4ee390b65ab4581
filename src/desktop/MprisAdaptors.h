/*
 * Puts two D-Bus interfaces on the one object that MediaControls registers. Qt exports the
 * Q_PROPERTY entries and public slots under the names written here, so renaming one or changing
 * its types changes what clients see. The adaptors keep no player state of their own: property
 * reads go to MediaControls or return constants, while the playback methods act on the Player and
 * then have MediaControls announce the result.
 */
#pragma once
// The two MPRIS 2 interfaces, org.mpris.MediaPlayer2 and its .Player, over MediaControls.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace kes {

class MediaControls;

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    explicit MprisRootAdaptor(MediaControls* controls);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    // Tells clients not to look for the TrackList interface, which is not among the two exported.
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

  public slots:
    void Raise();
    // Queues the hook on the event loop, so the program is still running when the method returns.
    void Quit();

  private:
    // Also the QObject parent, which deletes this adaptor.
    MediaControls& m_controls;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    // Rate is writable when the range allows more than one rate.
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
  public:
    explicit MprisPlayerAdaptor(MediaControls* controls);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    double minimumRate() const { return 1.0; }
    double maximumRate() const { return 1.0; }
    double volume() const;
    // Any value snaps to the nearest menu level, so writing 0.5 reads back as about 0.316.
    void setVolume(double volume);
    QVariantMap metadata() const;
    // In microseconds, and 0 without a player. It is not part of the change signal, so clients ask
    // for it.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canSeek() const;
    bool canControl() const { return true; }

  public slots:
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    void Next();
    void Previous();
    // The offset is relative and may be negative: 2500000 moves 2.5 s ahead.
    void Seek(qlonglong offset);
    // Does nothing when the track id is not the current one, the item cannot be seeked, or the
    // position lies below 0 or past the length.
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

  signals:
    // Emitted by MediaControls::refresh() when the engine's seek count has moved within the same
    // item, so seeks made in the player's own window are told too.
    void Seeked(qlonglong position);

  private:
    // Runs a method's step and sends what it changed at once, not at the next tick.
    template <class Step> void act(Step&& step);

    MediaControls& m_controls;
};

} // namespace kes
