#pragma once

// The island tab's model, a singleton of Kiwa.Island.

#include "messaging/conversations/space_screen_model.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct SpaceScreenModelSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::SpaceScreenModel)
    QML_NAMED_ELEMENT(SpaceScreenModel)
    QML_SINGLETON
public:
    static kiwa::messaging::SpaceScreenModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::SpaceScreenModel>(engine);
    }
};
