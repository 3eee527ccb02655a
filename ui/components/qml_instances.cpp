/*
 * Keeps one object per C++ type name on a QML engine as a dynamic property holding a QPointer. A
 * singleton's create() can then fetch it, and gets null with a warning if nothing was provided or
 * the object has since been destroyed.
 */
#include "qml_instances.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariant>

namespace kiwa::components {

namespace {
Q_LOGGING_CATEGORY(lcInstances, "kiwa.ui.instances")

QByteArray keyFor(const char* typeName) {
    // The prefix keeps these properties apart from the engine's other properties: type name "Foo"
    // becomes "_kiwa_instance_Foo".
    return QByteArrayLiteral("_kiwa_instance_") + typeName;
}
} // namespace

void provideInstance(QQmlEngine& engine, const char* typeName, QObject* instance) {
    engine.setProperty(keyFor(typeName).constData(), QVariant::fromValue(QPointer<QObject>(instance)));
}

QObject* providedInstance(QJSEngine* engine, const char* typeName) {
    QObject* instance =
        engine ? engine->property(keyFor(typeName).constData()).value<QPointer<QObject>>().data() : nullptr;
    if (!instance)
        qCWarning(lcInstances, "no %s was provided to this QML engine", typeName);
    return instance;
}

} // namespace kiwa::components
