#include "search/SearchCommand.h"

#include "player/Form1.h"
#include "search/Form4.h"
#include "shared/Forms.h"

#include <QAction>

namespace kes {

void installSearchCommand(Form1& form) {
    // Shown modeless and without an owner; an open window is only shown again.
    QObject::connect(form.item(QStringLiteral("findfile")), &QAction::triggered, &form, [] {
        Form4& f4 = Forms::get().form4();
        f4.show();
        f4.raise();
    });
}

} // namespace kes
