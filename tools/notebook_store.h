#pragma once

// The notebook of a conversation on screen: the wall (pages and scratchpad), one page with its
// tickable task rows, and the per-conversation new-notes badge shared by the chat header and the cards.
//
// A tick is tied to the page's source line and its version: the row names the line the Markdown
// parser placed it on, the line must still be that task in the content held, and the service refuses
// it (409) when the page changed meanwhile; the page is then read again and the user told.

#include "core/im/workspace_api.h"
#include "core/text_lookup.h"
#include "notebook_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>

namespace kiwa::core {
class Analytics;
class Clock;
class KvStore;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {
class MessageLinkOpener;
}

namespace kiwa::tools {

// The new-notes badge: the newest page time seen per conversation (kept in the key-value store) against
// the newest page time listed.
class NotebookBadgeStore : public QObject {
    Q_OBJECT
    // Raised whenever any conversation's badge may have changed (QML re-reads showBadge).
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    // `api` may be null (nothing is listed on refresh), as may `storage` (seen times kept for the run).
    NotebookBadgeStore(core::WorkspaceApi* api, core::KvStore* storage, QObject* parent = nullptr);

    int revision() const { return m_revision; }
    std::optional<qint64> seenAt(const QString& conversationId) const;
    std::optional<qint64> latest(const QString& conversationId) const;
    Q_INVOKABLE bool showBadge(const QString& conversationId) const;
    // Lists the conversation's pages for its latest time (the chat screen gaining focus).
    Q_INVOKABLE void refresh(const QString& conversationId);
    // The notebook opened from the chat header: everything listed so far counts as seen.
    Q_INVOKABLE void markOpened(const QString& conversationId);
    void markOpenedAt(const QString& conversationId, std::optional<qint64> latestTime);
    void noteListed(const QString& conversationId, const std::optional<NotebookList>& list);
    QCoro::Task<void> load(QString conversationId);
    void invalidate();

Q_SIGNALS:
    void changed();

private:
    void readStored();

    core::WorkspaceApi* m_api;
    core::KvStore* m_storage;
    QHash<QString, qint64> m_seen;
    QHash<QString, std::optional<qint64>> m_latest;
    int m_revision = 0;
};

class NotebookWallStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY changed)
    Q_PROPERTY(QVariantMap scratch READ scratch NOTIFY changed) // {} when there is none
    // Rows: path, title, snippet, time, folder, paper, rotation.
    Q_PROPERTY(QVariantList notes READ notes NOTIFY changed)
public:
    NotebookWallStore(core::WorkspaceApi& api, core::Clock& clock, core::TextLookup translate,
                      NotebookBadgeStore* badges = nullptr, core::Navigator* navigator = nullptr,
                      QObject* parent = nullptr);

    QString conversationId() const { return m_conversationId; }
    bool loaded() const { return m_list.has_value(); }
    bool enabled() const { return m_list && m_list->enabled; }
    int noteCount() const { return m_list ? int(m_list->notes.size()) : 0; }
    QVariantMap scratch() const;
    QVariantList notes() const;

    Q_INVOKABLE void open(const QString& conversationId);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openNote(const QString& path);
    QCoro::Task<core::Result<void>> load();
    void invalidate();

    // Where the wall's first successful load of a visit is reported ("notebook_wall_show" with the
    // conversation's type, which `isGroup` tells, and the note count). Both may stay unset.
    void setShowReport(core::Analytics* analytics, std::function<bool(const QString&)> isGroup);

Q_SIGNALS:
    void changed();
    void notice(const QString& text);

private:
    void reportShown();

    core::WorkspaceApi& m_api;
    core::Clock& m_clock;
    core::TextLookup m_translate;
    NotebookBadgeStore* m_badges;
    core::Navigator* m_navigator;
    QString m_conversationId;
    std::optional<NotebookList> m_list;
    int m_generation = 0;
    core::Analytics* m_analytics = nullptr;
    std::function<bool(const QString&)> m_isGroup;
    bool m_shownReported = false;
};

struct NoteViewDeps {
    core::WorkspaceApi* api = nullptr;
    core::Clock* clock = nullptr;
    core::TextLookup translate;
    core::Analytics* analytics = nullptr;
    // The agent's name for the conversation ("Dezo" when it has none).
    std::function<QString(const QString& conversationId)> agentName;
    // Opens links as chat messages do (warning and check first); its confirm calls back linkConfirm.
    std::function<std::unique_ptr<messaging::MessageLinkOpener>(
        std::function<void(const QString& address)> confirm, std::function<void(const QString& text)> notice)>
        makeLinkOpener;
};

class NoteViewStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Blocks: kind ("rich", "code", "table", "task"), html, code, rows, line, checked.
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString size READ size NOTIFY changed)
    Q_PROPERTY(bool flipping READ flipping NOTIFY changed)
    Q_PROPERTY(int paper READ paper NOTIFY changed)
public:
    explicit NoteViewStore(NoteViewDeps deps, QObject* parent = nullptr);
    ~NoteViewStore() override;

    bool loaded() const { return m_note.has_value(); }
    QString title() const;
    QVariantList blocks() const;
    QString footer() const;
    QString size() const { return m_note ? formatNoteSize(m_note->sizeBytes) : QString(); }
    bool flipping() const { return m_flipping; }
    int paper() const { return notePaper(m_path); }
    const std::optional<NotebookNote>& note() const { return m_note; }

    Q_INVOKABLE void open(const QString& conversationId, const QString& path);
    // The task row on source line `line` ticked (or unticked). False when it is ignored: another flip is
    // in flight, or that line is no longer a task of the page held.
    Q_INVOKABLE bool tick(int line, bool checked);
    Q_INVOKABLE void openLink(const QString& url);
    // The link warning's Continue.
    Q_INVOKABLE void continueLink(const QString& address);
    QCoro::Task<core::Result<void>> load();
    QCoro::Task<core::Result<void>> flip(int line, bool checked);
    void invalidate();

Q_SIGNALS:
    void changed();
    void notice(const QString& text);
    void linkConfirmRequested(const QString& address);

private:
    QString t(const char* key, const QVariantMap& params = {}) const;
    messaging::MessageLinkOpener* links();

    NoteViewDeps m_deps;
    QString m_conversationId, m_path;
    std::optional<NotebookNote> m_note;
    bool m_flipping = false;
    int m_generation = 0;
    std::unique_ptr<messaging::MessageLinkOpener> m_links;
};

} // namespace kiwa::tools
