#include "player/Form1.h"

#include <QDragEnterEvent>

namespace kes {

int Form1::OLEDragOver(const QMimeData*, int) {
    return 0;
}
void Form1::OLEDragDrop(const QMimeData*) {}
void Form1::dragEnterEvent(QDragEnterEvent* e) {
    e->ignore();
}
void Form1::dragMoveEvent(QDragMoveEvent* e) {
    e->ignore();
}
void Form1::dragLeaveEvent(QDragLeaveEvent*) {}
void Form1::dropEvent(QDropEvent* e) {
    e->ignore();
}

} // namespace kes
