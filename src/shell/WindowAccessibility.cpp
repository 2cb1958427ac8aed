/*
 * Installs an accessibility factory that answers for two widget classes and leaves other objects
 * to Qt's own interfaces.
 */
#include "shell/WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolBar>
#include <QWidget>

namespace {

QAccessibleInterface* MainWindowInterface(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A window's accessible name is its title.
    if (className == QLatin1String("TTestForm")) return new QAccessibleWidget(widget, QAccessible::Window);
    // Qt asks with the object's own class name, then with those of its base classes, so a class
    // derived from QToolBar gets here too.
    if (className == QLatin1String("QToolBar") && !widget->accessibleName().isEmpty())
        return new QAccessibleWidget(widget, QAccessible::ToolBar);  // named by accessibleName()
    return nullptr;
}

}  // namespace

void DeclareMainWindowRole() {
    static const bool declared = [] {
        QAccessible::installFactory(MainWindowInterface);
        return true;
    }();
    (void)declared;
}
