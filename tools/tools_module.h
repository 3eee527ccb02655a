#pragma once

// The agent's tools over one client session: reminders, the notebook (wall, page, badge) and the
// relationship reading, with the ways into them from a chat (ToolsEntry). The interface builds one and
// provides its objects to each QML engine.

#include "core/text_lookup.h"

#include <QObject>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class KvStore;
class Navigator;
class ReminderApi;
class WorkspaceApi;
} // namespace kiwa::core

namespace kiwa::messaging {
class ChatEnvironment;
}

namespace kiwa::tools {

class NbtiStore;
class NoteViewStore;
class NotebookBadgeStore;
class NotebookWallStore;
class RemindersStore;

struct ToolsModuleDeps {
    core::ClientSession* session = nullptr;
    core::Clock* clock = nullptr;
    core::Navigator* navigator = nullptr;       // outlives the module
    messaging::ChatEnvironment* chat = nullptr; // conversation cards and the link opener's parts
    core::KvStore* storage = nullptr;           // the badge's seen times (none: kept for the run)
    core::TextLookup translate;
};

// What a chat offers: its tools' screens, and the agent's name and island for a conversation.
class ToolsEntry : public QObject {
    Q_OBJECT
public:
    ToolsEntry(ToolsModuleDeps deps, NotebookBadgeStore& badges, QObject* parent = nullptr);

    Q_INVOKABLE void openReminders(const QString& conversationId);
    // Opening from the chat header counts the notebook's pages as seen.
    Q_INVOKABLE void openNotebook(const QString& conversationId);
    Q_INVOKABLE void openNbti(const QString& conversationId);
    Q_INVOKABLE QString agentName(const QString& conversationId) const;
    Q_INVOKABLE bool isGroup(const QString& conversationId) const;
    QString spaceNoOf(const QString& conversationId) const;

private:
    ToolsModuleDeps m_deps;
    NotebookBadgeStore& m_badges;
};

class ToolsModule : public QObject {
    Q_OBJECT
public:
    explicit ToolsModule(ToolsModuleDeps deps, QObject* parent = nullptr);
    ~ToolsModule() override;

    void provideTo(QQmlEngine& engine);

    RemindersStore& reminders() { return *m_reminders; }
    NotebookBadgeStore& badges() { return *m_badges; }
    NotebookWallStore& wall() { return *m_wall; }
    NoteViewStore& note() { return *m_note; }
    NbtiStore& nbti() { return *m_nbti; }
    ToolsEntry& entry() { return *m_entry; }

private:
    void onAuthChanged();

    ToolsModuleDeps m_deps;
    std::unique_ptr<core::ReminderApi> m_reminderApi;
    std::unique_ptr<core::WorkspaceApi> m_workspaceApi;
    std::unique_ptr<RemindersStore> m_reminders;
    std::unique_ptr<NotebookBadgeStore> m_badges;
    std::unique_ptr<NotebookWallStore> m_wall;
    std::unique_ptr<NoteViewStore> m_note;
    std::unique_ptr<NbtiStore> m_nbti;
    std::unique_ptr<ToolsEntry> m_entry;
};

} // namespace kiwa::tools
