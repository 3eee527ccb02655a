#pragma once

// The friend store, a singleton of Kiwa.Social.

#include "qml_instances.h"
#include "social/friend_store.h"

#include <QtQml/qqml.h>

struct FriendStoreSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FriendStore)
    QML_NAMED_ELEMENT(FriendStore)
    QML_SINGLETON
public:
    static kiwa::social::FriendStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::FriendStore>(engine);
    }
};
