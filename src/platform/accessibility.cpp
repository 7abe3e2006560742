#include "platform/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace camsd {

namespace {

// A window built on a plain widget reads as "filler" to screen readers, which then do not
// announce it as the application's window: it is given the role a main window has.
QAccessibleInterface* windowAsFrame(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow() ||
        className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    const QMetaObject* meta = object->metaObject();
    while (meta != nullptr && !QByteArrayView(meta->className()).startsWith("Q")) {
        meta = meta->superClass();
    }
    return meta == &QWidget::staticMetaObject ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

void enableAccessibility()
{
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    }
    QAccessible::installFactory(windowAsFrame);
}

} // namespace camsd
