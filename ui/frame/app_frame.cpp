/*
 * Builds the composition root as a child of the QML engine and hands the host a link opener tied
 * to that root.
 */
#include "app_frame.h"

#include "clock.h"
#include "composition_root.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

namespace kiwa::frame {

QUrl interfaceRootUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Kiwa/Frame/qml/AppRoot.qml"));
}

InterfaceHandle installInterface(QQmlEngine& engine, const DesktopHost& host) {
    // Lives as long as the engine that shows it.
    auto* root = new CompositionRoot(host, core::Clock::system(), &engine);
    root->exposeTo(engine);
    // The QPointer becomes null once the engine deletes the root, so later links are dropped.
    QPointer<CompositionRoot> alive(root);
    return {[alive](const QStringList& links) {
        if (alive) {
            alive->openLinks(links);
        }
    }};
}

} // namespace kiwa::frame
