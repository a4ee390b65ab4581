/*
 * Puts an MpvSurface into a holder widget and takes it out again. startPicture builds the
 * container and starts the surface, then attachPicture gives it the core. takeDownPicture relies
 * on the layout startPicture left in the holder. After a failed attach or a takedown the surface
 * pointer is dangling.
 */
#include "engine/MpvPicture.h"

#include "engine/MpvSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace kes {

namespace {

class FirstPaint final : public QObject {
  public:
    FirstPaint(QObject* parent, std::function<void()> job)
        : QObject(parent), m_job(std::move(job)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && m_job) {
            watched->removeEventFilter(this);
            // The filter sees the paint before the widget does, so the job waits for the event
            // loop. Emptying m_job keeps it from being queued twice, and with this object as
            // context it is dropped if the widget dies first.
            QTimer::singleShot(0, this, std::exchange(m_job, {}));
        }
        return false;
    }

  private:
    std::function<void()> m_job;
};

} // namespace

bool windowSystemDraws() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void afterFirstPaint(QWidget* widget, std::function<void()> job) {
    widget->installEventFilter(new FirstPaint(widget, std::move(job)));
}

MpvSurface* startPicture(QWidget* holder, std::function<bool()> showsItem) {
    auto* s = new MpvSurface(std::move(showsItem), holder->palette().color(QPalette::Window));
    QWidget* box = QWidget::createWindowContainer(s, holder);
    // Drops and the keyboard belong to the player's window, not to the picture.
    box->setAcceptDrops(false);
    box->setFocusPolicy(Qt::NoFocus);
    auto* fill = new QVBoxLayout(holder);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(box);
    box->show();
    s->start();
    return s;
}

bool attachPicture(MpvSurface* surface, QWidget* holder, mpv_handle* mpv) {
    if (surface->attach(mpv)) return true;
    takeDownPicture(holder);
    return false;
}

void takeDownPicture(QWidget* holder) {
    QLayout* fill = holder->layout();
    // Deleting a layout leaves its widgets alive, so the box is deleted by hand, first.
    delete fill->itemAt(0)->widget(); // the box, and the surface in it
    delete fill;
}

} // namespace kes
