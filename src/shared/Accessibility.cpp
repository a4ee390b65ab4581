/*
 * Supplies Qt's accessibility framework with interfaces for widgets it would otherwise describe
 * poorly. Once the factory is installed, Qt consults it when a widget needs an interface and falls
 * back to other ones when it returns null.
 */
#include "shared/Accessibility.h"

#include "shared/Controls.h"

#include <QAccessibleWidget>
#include <QDialog>
#include <QMainWindow>

namespace kes {

namespace {

class NumberColumnAccessible final : public QAccessibleWidget {
  public:
    explicit NumberColumnAccessible(NumberColumn* c)
        : QAccessibleWidget(c, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        // A name set on the widget itself wins; without one, the column's numbers are its name.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<NumberColumn*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    // Only for the object's own class: the same call comes again for each base class.
    if (!w || key != QLatin1String(object->metaObject()->className())) return nullptr;
    if (auto* c = qobject_cast<NumberColumn*>(w)) return new NumberColumnAccessible(c);
    // Main windows and dialogs are left to Qt, which has fitting roles for them.
    if (w->isWindow() && !qobject_cast<QMainWindow*>(w) && !qobject_cast<QDialog*>(w) &&
        key.startsWith(QLatin1String("kes::")))
        return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&factory);
}

} // namespace kes
