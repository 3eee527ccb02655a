/*
 * Makes six tools stores available to QML as singletons of the module. Each struct is a foreign
 * gadget: it names an existing store type for QML and marks it a singleton. Its static create
 * hook, which QML calls with the engine that needs the instance, returns whatever
 * kiwa::components::provided gives for that JS engine.
 */
#pragma once

// The tools' stores: singletons of Kiwa.Tools.

#include "qml_instances.h"
#include "tools/nbti_store.h"
#include "tools/notebook_store.h"
#include "tools/reminders_store.h"
#include "tools/tools_module.h"

#include <QtQml/qqml.h>

// QML sees this as Reminders, with the RemindersStore's properties and invokables. Only the JS
// engine argument chooses the instance; the QQmlEngine pointer goes unused, as in every struct
// below.
struct RemindersSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::tools::RemindersStore)
    QML_NAMED_ELEMENT(Reminders)
    QML_SINGLETON
public:
    static kiwa::tools::RemindersStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::tools::RemindersStore>(engine);
    }
};

struct NotebookBadgesSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::tools::NotebookBadgeStore)
    QML_NAMED_ELEMENT(NotebookBadges)
    QML_SINGLETON
public:
    static kiwa::tools::NotebookBadgeStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::tools::NotebookBadgeStore>(engine);
    }
};

struct NotebookWallSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::tools::NotebookWallStore)
    QML_NAMED_ELEMENT(NotebookWall)
    QML_SINGLETON
public:
    static kiwa::tools::NotebookWallStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::tools::NotebookWallStore>(engine);
    }
};

struct NoteViewSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::tools::NoteViewStore)
    QML_NAMED_ELEMENT(NoteView)
    QML_SINGLETON
public:
    static kiwa::tools::NoteViewStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::tools::NoteViewStore>(engine);
    }
};

struct NbtiSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::tools::NbtiStore)
    QML_NAMED_ELEMENT(Nbti)
    QML_SINGLETON
public:
    static kiwa::tools::NbtiStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::tools::NbtiStore>(engine);
    }
};

// The QML name here equals the C++ type name, unlike the other five.
struct ToolsEntrySingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::tools::ToolsEntry)
    QML_NAMED_ELEMENT(ToolsEntry)
    QML_SINGLETON
public:
    static kiwa::tools::ToolsEntry* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::tools::ToolsEntry>(engine);
    }
};
