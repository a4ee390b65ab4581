#include "commands/Form2.h"

#include "shared/Forms.h"

#include <QCloseEvent>

namespace kes {

Form2::Form2() { setObjectName(QStringLiteral("Form2")); }

void Form2::Form_Load() {}

void Form2::closeEvent(QCloseEvent* e) {
    e->accept();
    Forms::get().release(this);
}

} // namespace kes
