/*
 * Shows a small window above the seek slider with the video frame of the moment pointed at. Slider
 * events and drags end in point(), which works out the time and asks the FrameGrabber for it; the
 * answers come back by signal, a nearby key frame or the exact frame, and pass through
 * showPicture() to place() and paintEvent(). m_pointed and m_pictureFor decide which answer may
 * replace which, and m_pointing keeps late answers from reopening the window after the pointer has
 * left.
 */
#include "player/SeekPreview.h"

#include "engine/MediaEngine.h"
#include "shared/Guard.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace kes {

namespace {

constexpr int kBorder = 1;
constexpr int kGap = 4; // between the picture's window and the slider

} // namespace

// Minutes have two digits here even below an hour: 65 seconds give "01:05" and 3723 give
// "1:02:03". Negative and non-finite times give "00:00".
QString previewTime(double seconds) {
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = whole / 3600;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString mmss =
        two(h > 0 ? whole / 60 % 60 : whole / 60) + QLatin1Char(':') + two(whole % 60);
    return h > 0 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

namespace {

// QSlider's own initStyleOption is protected, so the fields the style needs for its geometry are
// copied by hand.
QStyleOptionSlider styleOption(const QSlider& slider) {
    QStyleOptionSlider opt;
    opt.initFrom(&slider);
    opt.orientation = slider.orientation();
    opt.minimum = slider.minimum();
    opt.maximum = slider.maximum();
    opt.sliderPosition = slider.sliderPosition();
    opt.sliderValue = slider.value();
    opt.upsideDown = slider.invertedAppearance();
    return opt;
}

QRect handleRect(const QSlider& slider) {
    const QStyleOptionSlider opt = styleOption(slider);
    return slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle,
                                          &slider);
}

} // namespace

int sliderValueAt(const QSlider& slider, int x) {
    const QStyleOptionSlider opt = styleOption(slider);
    const QRect groove =
        slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, &slider);
    const QRect handle = handleRect(slider);
    // The handle's centre runs from half a handle inside the groove's start to half a
    // handle inside its end.
    const int start = groove.x() + handle.width() / 2;
    // With a groove of 210 pixels from x = 0 and a handle of 10, start is 5 and span 200, so x =
    // 105 on a slider from 0 to 100 gives 50. The minimum of 1 keeps the clamp's bounds in order
    // when the handle is as wide as the groove.
    const int span = std::max(1, groove.width() - handle.width());
    return QStyle::sliderValueFromPosition(slider.minimum(), slider.maximum(),
                                           std::clamp(x - start, 0, span), span, opt.upsideDown);
}

SeekPreview::SeekPreview(QSlider* slider, const MediaEngine& engine, QWidget* window,
                         std::unique_ptr<FrameGrabber> grabber)
    : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_slider(slider), m_engine(engine), m_grabber(std::move(grabber)) {
    setObjectName(QStringLiteral("SeekPreview"));
    setAccessibleName(QStringLiteral("播放位置预览"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_QuitOnClose, false); // never what keeps the program running
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held, and hovering would show
    // nothing new.
    m_slider->setMouseTracking(true);
    m_slider->installEventFilter(this);
    connect(m_grabber.get(), &FrameGrabber::pictureReady, this, &SeekPreview::onPicture);
    connect(m_grabber.get(), &FrameGrabber::keyFrameReady, this, &SeekPreview::onKeyFrame);
    connect(m_grabber.get(), &FrameGrabber::noVideo, this, &SeekPreview::hide);
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        runGuarded("Slider1_Drag", [&] { point(handleRect(*m_slider).center().x(), value); });
    });
}

SeekPreview::~SeekPreview() {
    // The QPointer turns null when the slider is destroyed first, so the filter is removed only
    // from a living slider.
    if (m_slider) m_slider->removeEventFilter(this);
}

void SeekPreview::followItem() {
    const EngineState state = m_engine.state();
    const bool failed = state == EngineState::Failed || state == EngineState::Empty;
    const QString before = m_grabber->source();
    m_grabber->setSource(failed ? QString() : m_engine.MediaPath());
    // The source is compared after setSource, so pointing again within the same item keeps its
    // picture. The -1 put in m_pictureFor equals no pointed time, as those are clamped to 0 or
    // more.
    if (m_grabber->source() != before || m_grabber->source().isEmpty()) {
        m_picture = {};
        m_pictureSeconds = -1;
        m_pictureFor = -1;
        m_pictureExact = false;
        hide();
    }
}

bool SeekPreview::itemShowsPictures() const {
    const EngineState state = m_engine.state();
    return (state == EngineState::Playing || state == EngineState::Ended) &&
           m_engine.ClipLength() > 0 && m_grabber->video() != FrameGrabber::Video::No;
}

// Returns false throughout, so the slider still handles its own events. Enter is treated like a
// move because the pointer may come to rest without moving again.
bool SeekPreview::eventFilter(QObject* watched, QEvent* e) {
    if (watched != m_slider) return false;
    switch (e->type()) {
    case QEvent::Enter: {
        const int x = int(static_cast<QEnterEvent*>(e)->position().x());
        runGuarded("Slider1_MouseMove", [&] { point(x, sliderValueAt(*m_slider, x)); });
        break;
    }
    case QEvent::MouseMove: {
        // While the thumb is held, the place it is dragged to counts (sliderMoved).
        if (m_slider->isSliderDown()) break;
        const int x = int(static_cast<QMouseEvent*>(e)->position().x());
        runGuarded("Slider1_MouseMove", [&] { point(x, sliderValueAt(*m_slider, x)); });
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        leave();
        break;
    default:
        break;
    }
    return false;
}

void SeekPreview::point(int sliderX, int value) {
    m_pointing = true;
    // The grabber must have the current item before itemShowsPictures() asks it about video;
    // otherwise the answer could concern the previous item.
    followItem();
    if (!itemShowsPictures()) {
        hide();
        return;
    }
    m_sliderX = sliderX;
    // A value is where the slider seeks to, in seconds; the picture is of that moment.
    m_pointed = std::clamp(double(value), 0.0, m_engine.ClipLength());
    // Until the new picture comes, the last one of this item stands, with its own time.
    if (!m_picture.isNull()) {
        place();
        update();
    }
    // onPicture and onKeyFrame compare the time that comes back with m_pointed exactly, so
    // m_pointed is set before the request.
    m_grabber->request(m_pointed);
}

void SeekPreview::leave() {
    m_pointing = false;
    hide();
}

void SeekPreview::onPicture(double seconds, const QImage& picture) {
    // One of another moment than the pointed one stands only until that one's comes.
    if (seconds != m_pointed && m_pictureFor == m_pointed) return;
    showPicture(picture, seconds, seconds, true);
}

void SeekPreview::onKeyFrame(double seconds, const QImage& picture, double pictureSeconds) {
    // A key frame for the pointed time may replace another inexact one, but never the exact frame,
    // which can arrive first.
    if (m_pictureFor == m_pointed && (seconds != m_pointed || m_pictureExact)) return;
    showPicture(picture, seconds, pictureSeconds, false);
}

void SeekPreview::showPicture(const QImage& picture, double forSeconds, double pictureSeconds,
                              bool exact) {
    // An answer may arrive after the pointer has left or the item has changed state; place() would
    // then show the window again.
    if (!m_pointing || !itemShowsPictures()) return;
    m_picture = picture;
    m_pictureSeconds = pictureSeconds;
    m_pictureFor = forSeconds;
    m_pictureExact = exact;
    place();
    update();
}

void SeekPreview::place() {
    const int textHeight = fontMetrics().height() + 2;
    // paintEvent relies on this layout: a border round the picture and the text strip below it.
    // The size is set before the position, which is worked out from it.
    const QSize size(m_picture.width() + 2 * kBorder,
                     m_picture.height() + 2 * kBorder + textHeight);
    if (this->size() != size) resize(size);
    const QPoint sliderTop = m_slider->mapToGlobal(QPoint(m_sliderX, 0));
    QPoint at(sliderTop.x() - size.width() / 2, sliderTop.y() - size.height() - kGap);
    // Kept on the screen at its edges.
    if (const QScreen* screen = m_slider->screen()) {
        const QRect room = screen->geometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
        // preview 322 wide stops at x = 1598. The inner max keeps the clamp valid when the preview
        // is wider than the screen.
        at.setX(std::clamp(at.x(), room.left(),
                           std::max(room.left(), room.right() + 1 - size.width())));
        at.setY(std::max(at.y(), room.top()));
    }
    if (pos() != at) move(at);
    setAccessibleDescription(timeText());
    if (!isVisible()) show();
}

void SeekPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.drawImage(kBorder, kBorder, m_picture);
    const QRect text(0, kBorder + m_picture.height(), width(),
                     height() - kBorder - m_picture.height());
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignCenter, timeText());
}

} // namespace kes
