#include "shell/WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface* MainWindowInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("TTestForm") || !object->isWidgetType()) return nullptr;
    // A window's accessible name is its title.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void DeclareMainWindowRole() {
    static const bool declared = [] {
        QAccessible::installFactory(MainWindowInterface);
        return true;
    }();
    (void)declared;
}
