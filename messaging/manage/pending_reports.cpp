/*
 * Queues reports per signed-in user and sends them one at a time until the service accepts them.
 * followUser switches the queue to another user and loads what that user left in the key-value
 * store, and submit appends and persists before sending. flush starts sendAll, which removes and
 * persists each accepted report and, on the first failure, stops and arms a back-off retry.
 * m_sending prevents a second loop, and the captured user number ends a loop once the user
 * changes.
 */
#include "messaging/manage/pending_reports.h"

#include "core/im/client_identity.h"
#include "core/kv_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace kiwa::messaging::manage {

using namespace Qt::StringLiterals;

PendingReports::PendingReports(PendingReportsDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_retry(*m_deps.clock) {}

QString PendingReports::storageKey() const {
    return u"kiwa.manage.pendingReports."_s + m_userNo;
}

// Clearing m_waiting does not touch storage, so the previous user's reports stay under their own
// key for their next sign-in.
void PendingReports::followUser(const QString& userNo) {
    if (userNo == m_userNo)
        return;
    m_retry.stop();
    m_userNo = userNo;
    m_waiting.clear();
    m_retryDelayMs = REPORT_RETRY_FIRST_MS;
    if (m_userNo.isEmpty())
        return;
    load();
    flush();
}

void PendingReports::submit(const QString& content, const QString& category) {
    if (m_userNo.isEmpty())
        return;
    m_waiting.append({core::newClientMessageId(), content, category});
    persist();
    flush();
}

void PendingReports::flush() {
    // While a loop runs, flush does nothing. The loop reads m_waiting on each pass, so reports
    // appended meanwhile still go out.
    if (m_sending || m_waiting.isEmpty() || m_userNo.isEmpty())
        return;
    m_retry.stop();
    sendAll(QPointer<PendingReports>(this), m_userNo);
}

QCoro::Task<void> PendingReports::sendAll(QPointer<PendingReports> self, QString userNo) {
    self->m_sending = true;
    bool failed = false;
    while (self && self->m_userNo == userNo && !self->m_waiting.isEmpty()) {
        // These are copies because the list and the sender may change during the await.
        const PendingReport report = self->m_waiting.first();
        const ReportSender send = self->m_deps.send;
        const core::Result<void> result = co_await send(report.content, report.category);
        if (!self)
            co_return;
        // A user switch mid-send leaves the report in the queue and ends the loop, and the flush
        // below then serves the new user.
        if (self->m_userNo != userNo)
            break;
        if (!result.ok()) {
            failed = true;
            break;
        }
        // Removal is by id, not by position, since the list may have changed during the await.
        self->m_waiting.erase(std::remove_if(self->m_waiting.begin(), self->m_waiting.end(),
                                             [&report](const PendingReport& r) { return r.id == report.id; }),
                              self->m_waiting.end());
        self->persist();
        self->m_retryDelayMs = REPORT_RETRY_FIRST_MS;
        Q_EMIT self->accepted(report.content);
    }
    if (!self)
        co_return;
    self->m_sending = false;
    if (self->m_userNo != userNo)
        self->flush(); // the new user's own reports
    else if (failed)
        self->scheduleRetry();
}

void PendingReports::scheduleRetry() {
    const qint64 delay = m_retryDelayMs;
    // Delays run 30 s, 60 s, 120 s, 240 s and 480 s, then 600 s each time. A success resets them
    // to 30 s.
    m_retryDelayMs = std::min(m_retryDelayMs * 2, REPORT_RETRY_MAX_MS);
    QPointer<PendingReports> self(this);
    m_retry.start(delay, [self] {
        if (self)
            self->flush();
    });
}

void PendingReports::load() {
    if (!m_deps.storage)
        return;
    const auto stored = m_deps.storage->getItem(storageKey());
    if (!stored.ok() || !stored.value())
        return;
    // Unreadable JSON gives an empty array, and entries without content are skipped, so damaged
    // data loads nothing rather than failing.
    const QJsonArray items = QJsonDocument::fromJson(stored.value()->toUtf8()).array();
    for (const QJsonValue& item : items) {
        const QJsonObject o = item.toObject();
        const QString content = o.value(u"content"_s).toString();
        if (content.isEmpty())
            continue;
        m_waiting.append({o.value(u"id"_s).toString(), content, o.value(u"category"_s).toString()});
    }
}

void PendingReports::persist() const {
    if (!m_deps.storage || m_userNo.isEmpty())
        return;
    // An empty queue deletes the key instead of storing an empty array.
    if (m_waiting.isEmpty()) {
        (void)m_deps.storage->removeItem(storageKey());
        return;
    }
    QJsonArray items;
    // The queue is stored as a compact JSON array of {id, content, category} objects, the shape
    // load reads back.
    for (const PendingReport& r : m_waiting)
        items.append(QJsonObject{{u"id"_s, r.id}, {u"content"_s, r.content}, {u"category"_s, r.category}});
    // A store that cannot write keeps the report for this run only; the retry still sends it.
    (void)m_deps.storage->setItem(storageKey(),
                                  QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
}

} // namespace kiwa::messaging::manage
