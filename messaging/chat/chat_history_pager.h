#pragma once

// Pages through the open chat's history: older pages above the newest window, and the jump window, a
// stretch around an earlier message that is not joined to the newest window. The jump window pages
// both ways and, once it reaches the present, is merged back after MERGE_SETTLE_MS. One load runs at
// a time per direction; an answer for a conversation no longer shown is dropped.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace kiwa::messaging {

struct ChatSessionState;

class ChatHistoryPager : public QObject {
    Q_OBJECT
public:
    explicit ChatHistoryPager(ChatSessionState& state, QObject* parent = nullptr);

    // The jump window's, when one is shown.
    bool hasMoreOlder() const;
    bool loadingOlder() const { return m_loadingOlder; }
    bool detachedHasMoreAfter() const;
    std::optional<double> jumpAnchorSeq() const;
    // Messages that reached the newest window since the jump window was entered (0 when not detached).
    int arrivedSinceJump() const;
    // Called whenever what the chat shows changed: the newest message when a jump began is kept.
    void noteJumpBaseline();

    // true when the page came (or nothing was left to load).
    QCoro::Task<bool> loadOlder();
    // "local", "missing", "detached" or "failed".
    QCoro::Task<QString> jumpToSeq(double seq);
    // "noop", "appended", "merged" or "failed".
    QCoro::Task<QString> loadNewer();

Q_SIGNALS:
    void loadingOlderChanged();

private:
    static bool live(const QPointer<ChatHistoryPager>& pager);
    void setLoadingOlder(bool loading);
    QCoro::Task<bool> loadDetachedOlder();
    QCoro::Task<void> mergeBackLater(QString conversationId, double anchorSeq);

    ChatSessionState& m_state;
    bool m_loadingOlder = false;
    bool m_loadingDetachedOlder = false;
    bool m_loadingDetachedNewer = false;
    std::optional<double> m_latestSeqAtJump; // newest seq of the newest window when the jump began
};

} // namespace kiwa::messaging
