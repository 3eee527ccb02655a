/*
 * Registers the messaging module's shared objects with QML as singletons of Kiwa.Messaging, each
 * under the name QML code uses. That name can differ from the C++ class: MemeCatalogStore becomes
 * StickerCatalog and CardDesk becomes Cards. Each wrapper struct is a Q_GADGET carrying
 * QML_FOREIGN, so the registration is attached to the real class without changing that class. The
 * first time QML uses one of these singletons, the engine calls the struct's static create. That
 * function returns whatever kiwa::components::provided yields for the JS engine, and the engine
 * then keeps that object for all later uses. PresetsStore is registered as a type only and cannot
 * be made from QML.
 */
#pragma once

// The conversation list's stores and the chat environment, singletons of Kiwa.Messaging.

#include "messaging/cards/card_desk.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversation_list_screen.h"
#include "messaging/conversations/conversation_navigation.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/conversations/home_skin_store.h"
#include "messaging/stickers/custom_meme_store.h"
#include "messaging/stickers/meme_catalog_store.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct GroupCountSingleton {
    // Q_GADGET is what lets the QML_ macros below be picked up, so without it GroupCount would
    // never reach QML.
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::GroupCountStore)
    QML_NAMED_ELEMENT(GroupCount)
    QML_SINGLETON
public:
    // QML_SINGLETON requires this exact name and signature. Only the QJSEngine is used here, and
    // it is handed on to provided; the QQmlEngine argument is ignored.
    static kiwa::messaging::GroupCountStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::GroupCountStore>(engine);
    }
};

struct ConversationsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ConversationsStore)
    QML_NAMED_ELEMENT(Conversations)
    QML_SINGLETON
public:
    static kiwa::messaging::ConversationsStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::ConversationsStore>(engine);
    }
};

struct ConversationDraftsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ChatDraftStore)
    QML_NAMED_ELEMENT(ConversationDrafts)
    QML_SINGLETON
public:
    static kiwa::messaging::ChatDraftStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::ChatDraftStore>(engine);
    }
};

struct HomeSkinSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::HomeSkinStore)
    QML_NAMED_ELEMENT(HomeSkin)
    QML_SINGLETON
public:
    static kiwa::messaging::HomeSkinStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::HomeSkinStore>(engine);
    }
};

struct ConversationListModelSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ConversationListModel)
    QML_NAMED_ELEMENT(ConversationListModel)
    QML_SINGLETON
public:
    static kiwa::messaging::ConversationListModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::ConversationListModel>(engine);
    }
};

struct ConversationNavigatorSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ConversationNavigator)
    QML_NAMED_ELEMENT(ConversationNavigator)
    QML_SINGLETON
public:
    static kiwa::messaging::ConversationNavigator* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::ConversationNavigator>(engine);
    }
};

struct ConversationListScreenSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ConversationListScreen)
    QML_NAMED_ELEMENT(ConversationListScreen)
    QML_SINGLETON
public:
    static kiwa::messaging::ConversationListScreen* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::ConversationListScreen>(engine);
    }
};

// Chat screens obtain their controllers by calling createScreen on this singleton, so those QML
// calls resolve through the ChatEnvironment name registered here.
struct ChatEnvironmentSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ChatEnvironment)
    QML_NAMED_ELEMENT(ChatEnvironment)
    QML_SINGLETON
public:
    static kiwa::messaging::ChatEnvironment* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::ChatEnvironment>(engine);
    }
};

// QML code must refer to this store as StickerCatalog, because the C++ class name MemeCatalogStore
// is not visible in QML.
struct StickerCatalogSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::MemeCatalogStore)
    QML_NAMED_ELEMENT(StickerCatalog)
    QML_SINGLETON
public:
    static kiwa::messaging::MemeCatalogStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::MemeCatalogStore>(engine);
    }
};

struct CustomStickersSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::CustomMemeStore)
    QML_NAMED_ELEMENT(CustomStickers)
    QML_SINGLETON
public:
    static kiwa::messaging::CustomMemeStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::CustomMemeStore>(engine);
    }
};

// Named Cards in QML. The PresetsStore objects registered below are read from this singleton,
// never created on their own.
struct CardsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::CardDesk)
    QML_NAMED_ELEMENT(Cards)
    QML_SINGLETON
public:
    static kiwa::messaging::CardDesk* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::CardDesk>(engine);
    }
};

// The preset lists the cards hand out.
struct PresetsStoreForeign {
    // Declaring a PresetsStore in QML fails with the message given here. QML can still name the
    // type and use instances that Cards hands out.
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::PresetsStore)
    QML_NAMED_ELEMENT(PresetsStore)
    QML_UNCREATABLE("handed out by Cards")
};
