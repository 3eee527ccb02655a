/*
 * Exposes the router and the screen registry to QML as singletons. Each create() returns the
 * object already provided to that engine instead of building a new one, so both must be provided
 * before any QML that uses them loads.
 */
#pragma once

// The router and the screens registered for its routes, singletons of Kiwa.Navigation.

#include "qml_instances.h"
#include "router.h"
#include "screen_registry.h"

#include <QtQml/qqml.h>

struct NavigationRouterSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::navigation::Router)
    QML_NAMED_ELEMENT(NavigationRouter)
    QML_SINGLETON
public:
    // QML calls this when the singleton is first used in an engine, and the lookup goes by the
    // engine that asks.
    static kiwa::frame::navigation::Router* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::navigation::Router>(engine);
    }
};

struct ScreenRegistrySingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::navigation::ScreenRegistry)
    QML_NAMED_ELEMENT(ScreenRegistry)
    QML_SINGLETON
public:
    static kiwa::frame::navigation::ScreenRegistry* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::navigation::ScreenRegistry>(engine);
    }
};
