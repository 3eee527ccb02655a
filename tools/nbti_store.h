#pragma once

// The relationship reading of an island: the screenshots picked (file dialog, paste or drop) and
// uploaded three at a time, the request, and the wait for the result. The wait belongs to this store,
// not to the screen: a reading still running when the user leaves keeps being polled, and its result is
// reported to the chat whenever it arrives. A result merely shown again on reopening is not reported.

#include "core/space/space_records.h"
#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace kiwa::core {
class Clock;
class HttpClient;
class UploadApi;
using TimerId = quint64;
} // namespace kiwa::core

namespace kiwa::tools {

inline constexpr int NBTI_MIN_SCREENSHOTS = 3;
inline constexpr int NBTI_MAX_PICK = 9;
inline constexpr int NBTI_PARALLEL_UPLOADS = 3;
inline constexpr qint64 NBTI_POLL_MS = 2000;
inline constexpr int NBTI_MAX_POLL_FAILURES = 5;

class NbtiStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phase NOTIFY changed) // loading, idle, generating, success, failed
    Q_PROPERTY(QString spaceNo READ spaceNo NOTIFY changed)
    Q_PROPERTY(QVariantMap nbti READ nbtiMap NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Tiles: id, source (local picture), status ("uploading", "done", "failed").
    Q_PROPERTY(QVariantList shots READ shots NOTIFY shotsChanged)
    Q_PROPERTY(int uploadedCount READ uploadedCount NOTIFY shotsChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY shotsChanged)
    Q_PROPERTY(bool canAnalyze READ canAnalyze NOTIFY shotsChanged)
public:
    NbtiStore(core::HttpClient& http, core::UploadApi* upload, core::Clock& clock, core::TextLookup translate,
              QObject* parent = nullptr);
    ~NbtiStore() override;

    QString phase() const { return m_phase; }
    QString spaceNo() const { return m_spaceNo; }
    QVariantMap nbtiMap() const;
    QString error() const { return m_error; }
    QVariantList shots() const;
    int uploadedCount() const;
    bool uploading() const;
    bool canAnalyze() const { return uploadedCount() >= NBTI_MIN_SCREENSHOTS && !uploading(); }
    bool polling() const { return m_pollTimer != 0 || m_pollInFlight; }
    int reportsSent() const { return m_reports; }

    // The screen of this island and chat opened. A reading of the same island still being waited for
    // goes on; another island's is left to finish in the background.
    Q_INVOKABLE void open(const QString& spaceNo, const QString& conversationId);
    Q_INVOKABLE void pickScreenshots();
    Q_INVOKABLE void pasteScreenshot();
    Q_INVOKABLE void addFiles(const QList<QUrl>& files);
    Q_INVOKABLE void removeShot(int id);
    Q_INVOKABLE void retryShot(int id);
    Q_INVOKABLE void analyze();
    Q_INVOKABLE void restart();
    void invalidate();

    QCoro::Task<void> generate(QStringList urls);

Q_SIGNALS:
    void changed();
    void shotsChanged();
    void notice(const QString& text);

private:
    struct Shot {
        int id = 0;
        QString file;
        QString status; // queued, uploading, done, failed
        QString url;
    };
    QCoro::Task<void> readOnce(int generation);
    QCoro::Task<void> poll(int run);
    QCoro::Task<void> uploadShot(int id);
    void schedulePoll(int run);
    void stopPolling();
    void pumpUploads();
    void setPhase(const QString& phase);
    void report(const core::NbtiObj& nbti);
    QString t(const char* key) const;

    core::HttpClient& m_http;
    core::UploadApi* m_upload;
    core::Clock& m_clock;
    core::TextLookup m_translate;
    QString m_phase = QStringLiteral("idle");
    QString m_spaceNo, m_conversationId;
    // The island and chat the running wait reports to (kept when the screen moves on).
    QString m_pollSpaceNo, m_pollConversationId;
    std::optional<core::NbtiObj> m_nbti;
    QString m_error;
    QList<Shot> m_shots;
    int m_nextShotId = 1;
    int m_generation = 0; // screen opens and restarts
    int m_run = 0;        // waits for a result
    core::TimerId m_pollTimer = 0;
    bool m_pollInFlight = false;
    int m_pollFailures = 0;
    int m_reports = 0;
};

} // namespace kiwa::tools
