/*
 * Shows a modal message box and afterwards gives activation and keyboard focus back to the window
 * and widget that had them.
 */
#include "shared/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace kes {

FocusReturn::FocusReturn()
    : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {}

FocusReturn::~FocusReturn() {
    if (!m_window || !m_window->isVisible()) return;
    m_window->activateWindow();
    // A widget since moved to another window is left alone.
    if (m_focus && m_focus->window() == m_window) m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

void QtMessageBoxService::show(const QString& text, const QString& title, MsgIcon icon) {
    // Declared before the box and so destroyed after it, once the box is gone.
    const FocusReturn back;
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(icon == MsgIcon::Critical      ? QMessageBox::Critical
                : icon == MsgIcon::Information ? QMessageBox::Information
                                               : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace kes
