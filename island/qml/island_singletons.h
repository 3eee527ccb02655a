/*
 * Registers the island types with QML without changing them. The two singleton structs return the
 * object that provideTo handed to that engine, so QML shares the module's instances.
 * CostumeEditorModel is a plain creatable type, one per editor screen.
 */
#pragma once

// The island tab's model and the session's wardrobe, singletons of Kiwa.Island, and the costume
// editor's per-visit model.

#include "island/costume_editor.h"
#include "island/costume_wardrobe.h"
#include "island/space_screen_model.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct SpaceScreenModelSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::island::SpaceScreenModel)
    QML_NAMED_ELEMENT(SpaceScreenModel)
    QML_SINGLETON
public:
    // The QQmlEngine argument is unused; the lookup is keyed by the JS engine the object was
    // provided to.
    static kiwa::island::SpaceScreenModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::island::SpaceScreenModel>(engine);
    }
};

struct CostumeWardrobeSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::island::CostumeWardrobe)
    QML_NAMED_ELEMENT(CostumeWardrobe)
    QML_SINGLETON
public:
    static kiwa::island::CostumeWardrobe* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::island::CostumeWardrobe>(engine);
    }
};

// Has no singleton marker, so each screen that declares it gets its own editor.
struct CostumeEditorForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::island::CostumeEditor)
    QML_NAMED_ELEMENT(CostumeEditorModel)
};
