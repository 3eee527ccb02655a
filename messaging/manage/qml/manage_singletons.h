/*
 * Registers the manage types with QML. ManageContext becomes a singleton whose instance the
 * engine's provider supplies, and the per-screen types become uncreatable. QML can use their
 * properties and invokables, while only C++ code makes them.
 */
#pragma once

// Kiwa.Manage's context (a singleton, one per session) and the per-screen models it makes.

#include "messaging/manage/archive_session.h"
#include "messaging/manage/conversation_manage.h"
#include "messaging/manage/manage_context.h"
#include "messaging/manage/name_editor.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct ManageContextSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::manage::ManageContext)
    QML_NAMED_ELEMENT(ManageContext)
    QML_SINGLETON
public:
    // The QQmlEngine argument goes unused, and the instance comes from kiwa::components::provided
    // for the given JS engine.
    static kiwa::messaging::manage::ManageContext* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::messaging::manage::ManageContext>(engine);
    }
};

// Instantiating this type in QML fails with the given message.
struct ConversationManageForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::manage::ConversationManage)
    QML_NAMED_ELEMENT(ConversationManage)
    QML_UNCREATABLE("made by ManageContext.createScreen")
};

struct NameEditorForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::manage::NameEditor)
    QML_NAMED_ELEMENT(NameEditor)
    QML_UNCREATABLE("owned by a settings screen")
};

struct ArchiveSessionForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::manage::ArchiveSession)
    QML_NAMED_ELEMENT(ArchiveSession)
    QML_UNCREATABLE("made by ManageContext.createArchive")
};

struct ArchiveMessageModelForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::manage::ArchiveMessageModel)
    QML_NAMED_ELEMENT(ArchiveMessageModel)
    QML_UNCREATABLE("an archive's messages")
};
