#include "search/Form4.h"

#include "shared/Forms.h"

#include <QCloseEvent>

namespace kes {

Form4::Form4() { setObjectName(QStringLiteral("Form4")); }

void Form4::Form_Load() {}

void Form4::closeEvent(QCloseEvent* e) {
    e->accept();
    Forms::get().release(this);
}

} // namespace kes
