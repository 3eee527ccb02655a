/*
 * Drives the relationship-reading screen: picked files become shots, uploaded up to
 * NBTI_PARALLEL_UPLOADS at once, then a trigger request starts a timed poll that ends on SUCCESS,
 * FAILED or too many errors in a row. Two counters guard asynchronous answers: m_generation rises
 * on each open, restart and invalidate, dropping reads for an earlier screen, and m_run rises on
 * each new wait and each stopPolling, silencing stale polls, timers and triggers. The polled
 * island (m_pollSpaceNo) may differ from the one on screen (m_spaceNo); answers change the screen
 * only when they match, while the chat report goes out regardless.
 */
#include "nbti_store.h"

#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "core/im/upload_api.h"
#include "core/space/space_api.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

namespace kiwa::tools {

NbtiStore::NbtiStore(core::HttpClient& http, core::UploadApi* upload, core::Clock& clock,
                     core::TextLookup translate, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_upload(upload)
    , m_clock(clock)
    , m_translate(std::move(translate)) {}

NbtiStore::~NbtiStore() {
    stopPolling();
}

// Without a lookup the raw key is shown.
QString NbtiStore::t(const char* key) const {
    return m_translate ? m_translate(QLatin1String(key), {}) : QLatin1String(key);
}

QVariantMap NbtiStore::nbtiMap() const {
    return m_nbti ? m_nbti->toJson().toVariantMap() : QVariantMap();
}

// Queued shots show as "uploading", so the tiles only ever carry the three statuses the header
// names.
QVariantList NbtiStore::shots() const {
    QVariantList out;
    for (const Shot& shot : m_shots)
        out.append(QVariantMap{{QStringLiteral("id"), shot.id},
                               {QStringLiteral("source"), QUrl::fromLocalFile(shot.file)},
                               {QStringLiteral("status"), shot.status == QLatin1String("queued")
                                                              ? QStringLiteral("uploading")
                                                              : shot.status}});
    return out;
}

int NbtiStore::uploadedCount() const {
    return int(std::count_if(m_shots.begin(), m_shots.end(),
                             [](const Shot& s) { return s.status == QLatin1String("done"); }));
}

// Queued counts here, so canAnalyze stays false until every picked file has finished or failed.
bool NbtiStore::uploading() const {
    return std::any_of(m_shots.begin(), m_shots.end(), [](const Shot& s) {
        return s.status == QLatin1String("uploading") || s.status == QLatin1String("queued");
    });
}

void NbtiStore::setPhase(const QString& phase) {
    m_phase = phase;
    Q_EMIT changed();
}

void NbtiStore::open(const QString& spaceNo, const QString& conversationId) {
    // Raising the generation makes any readOnce still waiting for an earlier island discard its
    // answer.
    ++m_generation;
    m_spaceNo = spaceNo;
    m_conversationId = conversationId;
    m_error.clear();
    m_nbti.reset();
    m_shots.clear();
    Q_EMIT shotsChanged();
    if (spaceNo.isEmpty()) {
        setPhase(QStringLiteral("idle"));
        return;
    }
    // The background wait is for this very island, so it is kept rather than read again; its
    // result will set the phase when it arrives.
    if (polling() && m_pollSpaceNo == spaceNo) {
        setPhase(QStringLiteral("generating"));
        return;
    }
    setPhase(QStringLiteral("loading"));
    core::fireAndForget(readOnce(m_generation), QStringLiteral("relationship reading"));
}

// The island is copied before the await because m_spaceNo can change while the request is out.
QCoro::Task<void> NbtiStore::readOnce(int generation) {
    QPointer<NbtiStore> self(this);
    const QString spaceNo = m_spaceNo;
    const core::Result<core::OnboardingInsightResult> answer = co_await core::getSpaceNbti(m_http, spaceNo);
    // self is null if the store was deleted during the request; a changed generation means the
    // screen was reopened, restarted or invalidated.
    if (!self || generation != m_generation)
        co_return;
    // A stored result is only shown here; reports go out from poll alone, so reopening never
    // reports twice.
    if (answer.ok() && answer->status == QLatin1String("SUCCESS") && answer->nbti) {
        m_nbti = answer->nbti;
        setPhase(QStringLiteral("success"));
    } else if (answer.ok() && answer->status == QLatin1String("GENERATING")) {
        setPhase(QStringLiteral("generating"));
        // Any other island's wait is dropped before this island's wait starts, and the new
        // schedule gets a fresh run number.
        stopPolling();
        m_pollSpaceNo = spaceNo;
        m_pollConversationId = m_conversationId;
        m_pollFailures = 0;
        schedulePoll(++m_run);
    } else {
        // A failed request or any other status leaves the user at idle to pick screenshots.
        setPhase(QStringLiteral("idle"));
    }
}

void NbtiStore::analyze() {
    // Only shots marked done send their URLs; failed ones are left out.
    if (!canAnalyze() || m_phase == QLatin1String("generating"))
        return;
    QStringList urls;
    for (const Shot& shot : m_shots)
        if (shot.status == QLatin1String("done"))
            urls.append(shot.url);
    core::fireAndForget(generate(urls), QStringLiteral("relationship reading"));
}

QCoro::Task<void> NbtiStore::generate(QStringList urls) {
    // Abandons any previous wait before this one takes its own run number and points the poll
    // target at the island on screen.
    stopPolling();
    const int run = ++m_run;
    const int generation = m_generation;
    m_nbti.reset();
    m_error.clear();
    setPhase(QStringLiteral("generating"));
    m_pollSpaceNo = m_spaceNo;
    m_pollConversationId = m_conversationId;
    m_pollFailures = 0;
    QPointer<NbtiStore> self(this);
    const core::Result<core::OnboardingInsightResult> sent =
        co_await core::triggerSpaceNbti(m_http, m_pollSpaceNo, urls);
    // A stopPolling, restart, invalidate or newer wait since the trigger raised m_run, so this
    // answer no longer counts.
    if (!self || run != m_run)
        co_return;
    if (!sent.ok()) {
        if (generation == m_generation)
            setPhase(QStringLiteral("failed"));
        co_return;
    }
    // The first poll goes out at once after the trigger, without waiting NBTI_POLL_MS.
    co_await poll(run);
}

void NbtiStore::schedulePoll(int run) {
    QPointer<NbtiStore> self(this);
    // The timer id is kept so stopPolling can clear it; the callback clears it before polling,
    // after which polling() holds through m_pollInFlight alone.
    m_pollTimer = m_clock.setTimeout(NBTI_POLL_MS, [self, run] {
        if (!self || run != self->m_run)
            return;
        self->m_pollTimer = 0;
        core::fireAndForget(self->poll(run), QStringLiteral("relationship reading poll"));
    });
}

void NbtiStore::stopPolling() {
    if (m_pollTimer)
        m_clock.clearTimeout(m_pollTimer);
    m_pollTimer = 0;
    m_pollInFlight = false;
    // Raising m_run silences a request already out even though that request itself is not
    // cancelled.
    ++m_run;
}

QCoro::Task<void> NbtiStore::poll(int run) {
    QPointer<NbtiStore> self(this);
    m_pollInFlight = true;
    const core::Result<core::OnboardingInsightResult> answer =
        co_await core::getSpaceNbti(m_http, m_pollSpaceNo);
    // On a stale run the flag is left alone: stopPolling has already reset it for whatever runs
    // now.
    if (!self || run != m_run)
        co_return;
    m_pollInFlight = false;
    // Answers about the island still on screen change the screen; the report goes out either way.
    const bool onScreen = m_pollSpaceNo == m_spaceNo;
    if (!answer.ok()) {
        // The count is of errors in a row, reset by any answer; with the limit at 5, four errors
        // then a GENERATING answer start again from zero, and the fifth straight error ends the
        // wait with no timer left.
        if (++m_pollFailures >= NBTI_MAX_POLL_FAILURES) {
            if (onScreen)
                setPhase(QStringLiteral("failed"));
            co_return;
        }
        schedulePoll(run);
        co_return;
    }
    m_pollFailures = 0;
    if (answer->status == QLatin1String("SUCCESS") && answer->nbti) {
        // Reported before the on-screen check, so a reading that finishes after the user left
        // still reaches its chat.
        report(*answer->nbti);
        if (onScreen) {
            m_nbti = answer->nbti;
            setPhase(QStringLiteral("success"));
        }
        co_return;
    }
    if (answer->status == QLatin1String("FAILED")) {
        if (onScreen) {
            m_error = answer->error.value_or(QString());
            setPhase(QStringLiteral("failed"));
        }
        co_return;
    }
    // Any status other than SUCCESS with a result or FAILED, such as GENERATING, waits
    // NBTI_POLL_MS and asks again.
    schedulePoll(run);
}

void NbtiStore::report(const core::NbtiObj& nbti) {
    // Nothing goes out without a chat; m_reports counts the reports sent, and each carries a fresh
    // UUID as its client event id.
    if (m_pollConversationId.isEmpty())
        return;
    ++m_reports;
    core::SpaceGameplayEvent event;
    event.conversationId = m_pollConversationId;
    event.gameplayType = QStringLiteral("nbti");
    event.action = QStringLiteral("completed");
    event.result = QJsonValue(nbti.toJson());
    event.clientEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    core::fireAndForget(core::reportSpaceGameplayEvent(m_http, m_pollSpaceNo, event),
                        QStringLiteral("relationship reading report"));
}

// Shots and the island stay, so the same uploads can be analyzed again.
void NbtiStore::restart() {
    stopPolling();
    ++m_generation;
    m_nbti.reset();
    m_error.clear();
    setPhase(QStringLiteral("idle"));
}

void NbtiStore::invalidate() {
    // Clearing the poll target too means a wait in the background ends here with no report.
    stopPolling();
    ++m_generation;
    m_spaceNo.clear();
    m_conversationId.clear();
    m_pollSpaceNo.clear();
    m_pollConversationId.clear();
    m_nbti.reset();
    m_shots.clear();
    setPhase(QStringLiteral("idle"));
    Q_EMIT shotsChanged();
}

void NbtiStore::pickScreenshots() {
    // The file dialog needs a widget application; under any other application object the call does
    // nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* dialog = new QFileDialog(nullptr, t("onboarding.screenshotPick"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The dialog deletes itself on close, and open() does not block, so the picked files arrive
    // through the accepted signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<NbtiStore> self(this);
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        if (self)
            self->addFiles(dialog->selectedUrls());
    });
    dialog->open();
}

void NbtiStore::pasteScreenshot() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // URLs, as from copied files, take precedence over image data.
    if (data->hasUrls()) {
        addFiles(data->urls());
        return;
    }
    if (!data->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // A pasted image is saved as a uniquely named PNG in a temporary folder, since uploads work
    // from files.
    const QString folder = QDir::temp().filePath(QStringLiteral("kiwa-nbti"));
    QDir().mkpath(folder);
    const QString file =
        folder + QStringLiteral("/pasted-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128));
    if (!image.isNull() && image.save(file))
        addFiles({QUrl::fromLocalFile(file)});
}

void NbtiStore::addFiles(const QList<QUrl>& files) {
    // The limit counts the URLs examined in this call, skipped ones included: for 12 URLs with the
    // second not an image, 9 are examined and 8 added; shots already listed do not count.
    int room = NBTI_MAX_PICK;
    for (const QUrl& url : files) {
        if (room-- <= 0)
            break;
        const QString file = url.isLocalFile() ? url.toLocalFile() : url.toString();
        // Anything whose detected MIME type is not an image is skipped silently.
        if (!QMimeDatabase().mimeTypeForFile(file).name().startsWith(QLatin1String("image/")))
            continue;
        // Ids only grow and are never reused, so an id given to removeShot or retryShot never
        // names a different shot.
        m_shots.append({m_nextShotId++, file, QStringLiteral("queued"), QString()});
    }
    Q_EMIT shotsChanged();
    pumpUploads();
}

void NbtiStore::removeShot(int id) {
    // A shot whose upload is running cannot be removed; queued, done and failed ones can.
    m_shots.removeIf([id](const Shot& s) { return s.id == id && s.status != QLatin1String("uploading"); });
    Q_EMIT shotsChanged();
}

void NbtiStore::retryShot(int id) {
    // Only failed shots go back to the queue; an unknown id changes nothing.
    for (Shot& shot : m_shots)
        if (shot.id == id && shot.status == QLatin1String("failed"))
            shot.status = QStringLiteral("queued");
    Q_EMIT shotsChanged();
    pumpUploads();
}

void NbtiStore::pumpUploads() {
    // Running uploads are counted first: with 1 uploading and 5 queued, two more start.
    int running = int(std::count_if(m_shots.begin(), m_shots.end(),
                                    [](const Shot& s) { return s.status == QLatin1String("uploading"); }));
    for (Shot& shot : m_shots) {
        if (running >= NBTI_PARALLEL_UPLOADS)
            break;
        if (shot.status != QLatin1String("queued"))
            continue;
        // Marked before the task starts, so a nested pump cannot start the same shot twice.
        shot.status = QStringLiteral("uploading");
        ++running;
        core::fireAndForget(uploadShot(shot.id), QStringLiteral("relationship screenshot"));
    }
    Q_EMIT shotsChanged();
}

QCoro::Task<void> NbtiStore::uploadShot(int id) {
    // The shot is looked up by id rather than kept as a pointer, because the list can change or
    // drop it while the upload awaits.
    const auto find = [this, id]() -> Shot* {
        for (Shot& s : m_shots)
            if (s.id == id)
                return &s;
        return nullptr;
    };
    Shot* shot = find();
    if (!shot || !m_upload)
        co_return;
    core::UploadImageRequest request;
    request.scene = QStringLiteral("onboarding");
    request.fileUri = QUrl::fromLocalFile(shot->file).toString();
    request.fileName = QFileInfo(shot->file).fileName();
    request.mimeType = QMimeDatabase().mimeTypeForFile(shot->file).name();
    QPointer<NbtiStore> self(this);
    const core::Result<core::UploadResult> uploaded = co_await m_upload->uploadImageFile(request);
    if (!self)
        co_return;
    shot = find();
    if (!shot)
        co_return; // removed meanwhile
    shot->status = uploaded.ok() ? QStringLiteral("done") : QStringLiteral("failed");
    if (uploaded.ok())
        shot->url = uploaded->url;
    // Each finished upload pumps again so the next queued shot starts.
    pumpUploads();
}

} // namespace kiwa::tools
