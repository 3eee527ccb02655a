#include "app_frame.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace kiwa::frame {

QUrl interfaceRootUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Kiwa/Frame/qml/AppRoot.qml"));
}

void installInterface(QQmlEngine& engine, const DesktopHost& host) {
    engine.rootContext()->setContextProperty(QStringLiteral("isDesktopShell"), host.bridge != nullptr);
}

} // namespace kiwa::frame
