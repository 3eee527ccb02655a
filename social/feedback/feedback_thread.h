#pragma once

// The thread on screen ("/feedback/{threadId}"): the thread and its newest 100 messages read together,
// reloaded whenever a realtime message event names its conversation. `unreadAtOpen` is the unread count
// at the first successful load, which places the "New messages below" divider. Whenever the loaded
// thread has unread messages and a last sequence, it is marked read once per thread and sequence; on
// success the unread total, the list and the thread are refreshed, on failure a later load tries again.

#include "core/feedback/feedback_api.h"
#include "core/realtime/realtime_records.h"
#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace kiwa::core {
class Clock;
}

namespace kiwa::social {

class FeedbackStore;

class FeedbackThreadView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString threadId READ threadId NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    Q_PROPERTY(int unreadAtOpen READ unreadAtOpen NOTIFY changed)
    // Shown messages in order: messageId, fromUser, text, time, separator ("" or the day label before
    // it), divider (the unread divider goes before it), images [{url, key}], videos [url].
    Q_PROPERTY(QVariantList messageRows READ messageRows NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
public:
    FeedbackThreadView(core::FeedbackApi& api, FeedbackStore& store, core::Clock& clock,
                       core::TextLookup translate, QObject* parent = nullptr);

    QString threadId() const { return m_threadId; }
    bool loaded() const { return m_loaded; }
    bool closed() const { return m_thread && m_thread->closed(); }
    int unreadAtOpen() const { return m_unreadAtOpen.value_or(0); }
    QVariantList messageRows() const;
    bool closing() const { return m_closing; }
    const std::optional<core::FeedbackThread>& thread() const { return m_thread; }
    const QList<core::FeedbackMessage>& messages() const { return m_messages; }

    // Shows this thread (a new id starts afresh) and loads it.
    Q_INVOKABLE void open(const QString& threadId);
    // The screen went away: realtime events no longer reload anything.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void reload();
    // Ends the thread ("closed_by_user"), then reloads it and the list; a failure is a notice.
    Q_INVOKABLE void closeThread();
    // Plays a video attachment in the desktop's own player.
    Q_INVOKABLE void openVideo(const QString& url);
    // The thread's id while it is shown, "" otherwise (the reply toast stays quiet for it).
    QString shownThreadId() const { return m_shown ? m_threadId : QString(); }

    QCoro::Task<bool> load();
    QCoro::Task<bool> runClose();
    void handleOutboxEvent(const core::ImOutboxEvent& event);
    void invalidate();

Q_SIGNALS:
    void changed();
    void closingChanged();
    void notice(const QString& text);

private:
    void markReadIfDue();
    QCoro::Task<void> runMarkRead(QString threadId, qint64 seq);

    core::FeedbackApi& m_api;
    FeedbackStore& m_store;
    core::Clock& m_clock;
    core::TextLookup m_translate;
    QString m_threadId;
    bool m_shown = false;
    bool m_loaded = false;
    bool m_closing = false;
    int m_generation = 0;
    std::optional<core::FeedbackThread> m_thread;
    QList<core::FeedbackMessage> m_messages;
    std::optional<int> m_unreadAtOpen;
    QString m_markedKey; // "<threadId>:<seq>" marked (or being marked) read
};

} // namespace kiwa::social
