#pragma once

// Reports about an island partner that must reach the service even when the first try fails: a
// "Block & Leave" goes ahead at once, so its report waits here. Each report is kept in the key-value
// store per user before it is sent and removed only once the service accepted it; what is left is sent
// again on the next start or sign-in of that user and on a back-off timer in between.
//
//   PendingReports reports(deps);
//   reports.followUser(userNo);                   // loads and sends what that user left
//   reports.submit(content, u"complaint"_s);      // kept, then sent
//
// One send runs at a time, so a report is never sent twice by this client.

#include "core/clock.h"
#include "core/result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::messaging::manage {

inline constexpr qint64 REPORT_RETRY_FIRST_MS = 30'000;
inline constexpr qint64 REPORT_RETRY_MAX_MS = 10 * 60'000;

struct PendingReport {
    QString id; // this client's own key for the report
    QString content;
    QString category;
};

using ReportSender = std::function<QCoro::Task<core::Result<void>>(QString content, QString category)>;

struct PendingReportsDeps {
    core::KvStore* storage = nullptr; // none: kept for the run only
    core::Clock* clock = nullptr;
    ReportSender send;
};

class PendingReports : public QObject {
    Q_OBJECT
public:
    explicit PendingReports(PendingReportsDeps deps, QObject* parent = nullptr);

    // The signed-in user ("" when nobody is): their kept reports are loaded and sent.
    void followUser(const QString& userNo);
    // Keeps the report for the current user, then sends what is waiting.
    void submit(const QString& content, const QString& category);
    // Sends what is waiting now (a start, a retry).
    void flush();

    QList<PendingReport> waiting() const { return m_waiting; }
    bool sending() const { return m_sending; }

Q_SIGNALS:
    // A kept report reached the service.
    void accepted(const QString& content);

private:
    static QCoro::Task<void> sendAll(QPointer<PendingReports> self, QString userNo);
    void load();
    void persist() const;
    void scheduleRetry();
    QString storageKey() const;

    PendingReportsDeps m_deps;
    core::Timer m_retry;
    QString m_userNo;
    QList<PendingReport> m_waiting;
    bool m_sending = false;
    qint64 m_retryDelayMs = REPORT_RETRY_FIRST_MS;
};

} // namespace kiwa::messaging::manage
