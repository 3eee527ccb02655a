/*
 * Registers the social classes with QML through foreign gadget wrappers, so the classes themselves
 * carry no QML macros. The three singleton wrappers hand QML whatever kiwa::components::provided
 * returns for the calling engine. The two remaining wrappers register their classes as ordinary
 * named QML types.
 */
#pragma once

// The social objects of Kiwa.Social: the friend store, the invites and the suggestions (singletons,
// one per session) and the per-screen models (the friend profile, a scan).

#include "qml_instances.h"
#include "social/friend_profile.h"
#include "social/friend_store.h"
#include "social/friend_suggestions.h"
#include "social/scan_session.h"
#include "social/share_invites.h"

#include <QtQml/qqml.h>

// QML_FOREIGN attaches this registration to FriendStore, and QML_NAMED_ELEMENT fixes its QML name.
// The same pattern repeats below.
struct FriendStoreSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FriendStore)
    QML_NAMED_ELEMENT(FriendStore)
    QML_SINGLETON
public:
    // The QQmlEngine argument goes unused; the lookup goes only through the JS engine.
    static kiwa::social::FriendStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::FriendStore>(engine);
    }
};

struct ShareInvitesSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::ShareInvites)
    QML_NAMED_ELEMENT(ShareInvites)
    QML_SINGLETON
public:
    static kiwa::social::ShareInvites* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::ShareInvites>(engine);
    }
};

struct FriendSuggestionsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FriendSuggestions)
    QML_NAMED_ELEMENT(FriendSuggestions)
    QML_SINGLETON
public:
    static kiwa::social::FriendSuggestions* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::FriendSuggestions>(engine);
    }
};

// Without QML_SINGLETON, QML makes an instance wherever the type is declared, instead of sharing
// one.
struct FriendProfileForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FriendProfile)
    QML_NAMED_ELEMENT(FriendProfileModel)
};

struct ScanSessionForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::social::ScanSession)
    QML_NAMED_ELEMENT(ScanSession)
};
