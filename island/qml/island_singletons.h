#pragma once

// The island tab's model, a singleton of Kiwa.Island.

#include "island/space_screen_model.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct SpaceScreenModelSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::island::SpaceScreenModel)
    QML_NAMED_ELEMENT(SpaceScreenModel)
    QML_SINGLETON
public:
    static kiwa::island::SpaceScreenModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::island::SpaceScreenModel>(engine);
    }
};
