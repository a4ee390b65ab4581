#pragma once
// The picture of the moment under the pointer, shown just above the seek slider while the
// pointer rests on or moves over it, and while its thumb is dragged. Items without video,
// and items that failed, show none; the slider's own tooltip is left as it is.

#include "engine/FrameGrabber.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QSlider;

namespace kes {

class MediaEngine;

// "12:34", or "1:02:03" from an hour on; a fraction of a second is dropped.
QString previewTime(double seconds);

// The slider value under a point of its width, as a click there would set it.
int sliderValueAt(const QSlider& slider, int x);

class SeekPreview final : public QWidget {
    Q_OBJECT
  public:
    // A top-level window of its own, so it shows over the native video surface; owned by
    // `window`.
    SeekPreview(QSlider* slider, const MediaEngine& engine, QWidget* window,
                std::unique_ptr<FrameGrabber> grabber = std::make_unique<FrameGrabber>());
    ~SeekPreview() override;

    FrameGrabber& grabber() const { return *m_grabber; }
    // The time the pointer points at, and the time of the picture shown (-1 for none): the
    // pointed time once its own frame has come, the time of a key frame before it until
    // then. The label tells the picture's time.
    double pointedSeconds() const { return m_pointed; }
    double pictureSeconds() const { return m_pictureSeconds; }
    bool pictureIsExact() const { return m_pictureExact; }
    const QImage& picture() const { return m_picture; }
    QString timeText() const { return previewTime(m_pictureSeconds); }

    // Takes up the engine's current item: another one drops the pictures of the last.
    void followItem();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void point(int sliderX, int value);
    void leave();
    bool itemShowsPictures() const;
    void onPicture(double seconds, const QImage& picture);
    void onKeyFrame(double seconds, const QImage& picture, double pictureSeconds);
    void showPicture(const QImage& picture, double forSeconds, double pictureSeconds, bool exact);
    void place();

    QPointer<QSlider> m_slider; // may go before the preview, with the window's client area
    const MediaEngine& m_engine;
    std::unique_ptr<FrameGrabber> m_grabber;
    bool m_pointing = false;
    int m_sliderX = 0; // where over the slider the picture is centred
    double m_pointed = -1;
    double m_pictureSeconds = -1;
    double m_pictureFor = -1; // the pointed time the picture was asked for
    bool m_pictureExact = false;
    QImage m_picture;
};

} // namespace kes
