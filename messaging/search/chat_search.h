#pragma once

// The search of one chat's history. Typing sets the keyword; the chat's cached messages that match
// show at once, and 300 ms (virtual time) after the last keystroke the service is asked for the chat's
// whole history, page by page (newest first, by sequence). Each service search takes a new generation,
// so an answer for a keyword typed over, for a cleared field or for a closed screen is dropped. Local
// hits and service results are merged by message id; a local hit older than the last service page
// waits until paging reaches it, so the list stays in order. When the service fails, the local hits
// stay on screen if there are any; otherwise the screen shows the error with its detail.

#include "core/clock.h"
#include "messaging/search/search_result_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

namespace kiwa::messaging {

class SearchEnvironment;

class ChatSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY keywordChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(kiwa::messaging::SearchResultModel* results READ results CONSTANT)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
public:
    enum Status { Idle, Searching, Ready, Error };
    Q_ENUM(Status)

    ChatSearch(SearchEnvironment& env, QString conversationId, bool isGroup, QObject* parent = nullptr);
    ~ChatSearch() override;

    QString keyword() const { return m_keyword; }
    void setKeyword(const QString& keyword);
    Status status() const { return m_status; }
    SearchResultModel* results() { return &m_model; }
    bool hasMore() const { return m_hasMore; }
    bool loadingMore() const { return m_loadingMore; }
    QString errorDetail() const { return m_errorDetail; }
    QString conversationId() const { return m_conversationId; }
    bool isGroup() const { return m_isGroup; }
    std::optional<double> cursor() const { return m_cursor; }

    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void retry();
    // Records the jump to the row's message and goes back to the chat.
    Q_INVOKABLE void openResult(int row);
    // Leaving the screen: nothing pending runs and no running answer counts.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void keywordChanged();
    void changed();

private:
    void search();
    static QCoro::Task<void> runSearch(QPointer<ChatSearch> self, quint64 generation, QString keyword);
    static QCoro::Task<void> runLoadMore(QPointer<ChatSearch> self, quint64 generation, QString keyword,
                                         double cursor);
    void takePage(const core::ImMessagePage& page, bool append);
    void showRows();
    void clear();

    SearchEnvironment& m_env;
    QString m_conversationId;
    bool m_isGroup;
    QString m_keyword;
    QString m_searched; // the trimmed keyword of the newest search
    Status m_status = Idle;
    QList<core::ImMessage> m_local, m_remote;
    bool m_hasMore = false;
    bool m_loadingMore = false;
    std::optional<double> m_cursor;
    QString m_errorDetail;
    quint64 m_generation = 0;
    core::Timer m_debounce;
    SearchResultModel m_model;
};

} // namespace kiwa::messaging
