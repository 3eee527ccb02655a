#pragma once

// The objects behind the QML singletons, one set per engine. The composition root (or a test) hands
// each long-lived object to the engine before it loads any QML; a singleton's create() then returns
// the object handed over for its C++ type, owned by C++. Nothing is created behind the caller's back:
// a singleton whose object was never provided is null in QML and says so in the log.
//
// A module declares its singletons in a header listed under SOURCES of its qt_add_qml_module:
//
//   struct ThemeSingleton {
//       Q_GADGET
//       QML_FOREIGN(kiwa::components::ThemeStore)
//       QML_NAMED_ELEMENT(Theme)
//       QML_SINGLETON
//   public:
//       static kiwa::components::ThemeStore* create(QQmlEngine*, QJSEngine* engine) {
//           return kiwa::components::provided<kiwa::components::ThemeStore>(engine);
//       }
//   };

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>

namespace kiwa::components {

void provideInstance(QQmlEngine& engine, const char* typeName, QObject* instance);
QObject* providedInstance(QJSEngine* engine, const char* typeName);

template <typename T> void provide(QQmlEngine& engine, T* instance) {
    provideInstance(engine, T::staticMetaObject.className(), instance);
}

template <typename T> T* provided(QJSEngine* engine) {
    T* instance = qobject_cast<T*>(providedInstance(engine, T::staticMetaObject.className()));
    if (instance)
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

} // namespace kiwa::components
