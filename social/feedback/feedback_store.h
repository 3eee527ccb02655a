#pragma once

// The user's feedback threads as "Contact us" shows them: the first page of threads, whether it has
// loaded or failed, and the unread total the Me page badges. Realtime messages of a thread's
// conversation refresh both; messages of other conversations are ignored once the list is known.
// Every time the list changes after its first load, the threads whose unread count grew are announced
// (the reply toast listens).

#include "core/feedback/feedback_api.h"
#include "core/realtime/realtime_records.h"
#include "core/text_lookup.h"
#include "feedback_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>

namespace kiwa::core {
class Clock;
class Navigator;
} // namespace kiwa::core

namespace kiwa::social {

class FeedbackStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool threadsLoaded READ threadsLoaded NOTIFY threadsChanged)
    Q_PROPERTY(bool threadsError READ threadsError NOTIFY threadsChanged)
    Q_PROPERTY(int threadCount READ threadCount NOTIFY threadsChanged)
    // Rows of the list, open ones and ended ones: threadId, time, preview, closed, unread, badge.
    Q_PROPERTY(QVariantList openRows READ openRows NOTIFY threadsChanged)
    Q_PROPERTY(QVariantList closedRows READ closedRows NOTIFY threadsChanged)
    Q_PROPERTY(int unreadTotal READ unreadTotal NOTIFY unreadTotalChanged)
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadTotalChanged)
public:
    FeedbackStore(core::FeedbackApi& api, core::Clock& clock, core::TextLookup translate,
                  core::Navigator* navigator = nullptr, QObject* parent = nullptr);

    const QList<core::FeedbackThread>& threads() const { return m_threads; }
    bool threadsLoaded() const { return m_loaded; }
    bool threadsError() const { return m_error; }
    int threadCount() const { return int(m_threads.size()); }
    QVariantList openRows() const { return rows(false); }
    QVariantList closedRows() const { return rows(true); }
    int unreadTotal() const { return m_unreadTotal; }
    QString unreadBadge() const { return unreadBadgeText(m_unreadTotal); }
    // The thread with this conversation, if the list holds one.
    const core::FeedbackThread* threadOfConversation(const QString& conversationId) const;

    Q_INVOKABLE void refreshThreads();
    // The screens' ways on: a thread, the new-thread screen.
    Q_INVOKABLE void openThread(const QString& threadId);
    Q_INVOKABLE void openNew();
    Q_INVOKABLE void refreshUnread();
    // Page 0 of 50; a failure sets threadsError and is returned.
    QCoro::Task<core::Result<void>> loadThreads();
    QCoro::Task<core::Result<void>> loadUnread();
    // A realtime event: a "MESSAGE_…" event naming a conversation refreshes the list and the total,
    // unless the loaded list has no thread of that conversation.
    void handleOutboxEvent(const core::ImOutboxEvent& event);
    // After a realtime resynchronisation: the total, and the list when it was loaded.
    void handleResync();
    // Signed out: nothing of the last user stays.
    void invalidate();

Q_SIGNALS:
    void threadsChanged();
    void unreadTotalChanged();
    // The list changed after it had been loaded and these threads have more unread messages.
    void unreadGrew(const QList<kiwa::social::UnreadIncrease>& increases);

private:
    QVariantList rows(bool closed) const;
    void setUnreadTotal(int total);

    core::FeedbackApi& m_api;
    core::Clock& m_clock;
    core::TextLookup m_translate;
    core::Navigator* m_navigator;
    QList<core::FeedbackThread> m_threads;
    bool m_loaded = false;
    bool m_error = false;
    int m_unreadTotal = 0;
    int m_generation = 0; // answers for a signed-out user are dropped
};

} // namespace kiwa::social
