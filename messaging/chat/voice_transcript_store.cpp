/*
 * Tracks, per message id, a transcript that is either loading or done, and asks the service only
 * when no known text is given. Each loading entry holds the number of the request that made it,
 * and an answer is applied only while the entry still holds that number. So hide, reset or a new
 * API make older answers land nowhere. Every change goes through bump, which counts a revision and
 * emits changed.
 */
#include "voice_transcript_store.h"

#include "core/im/im_api.h"

namespace kiwa::messaging {

VoiceTranscriptStore::VoiceTranscriptStore(QObject* parent)
    : QObject(parent) {}

void VoiceTranscriptStore::setApi(core::ImApi* api) {
    if (m_api == api)
        return;
    m_api = api;
    // A new API drops all entries, so answers still loading from the old one are ignored.
    reset();
}

QString VoiceTranscriptStore::status(const QString& messageId) const {
    // An id with no entry gives an empty status.
    return m_entries.value(messageId).status;
}

QString VoiceTranscriptStore::text(const QString& messageId) const {
    return m_entries.value(messageId).text;
}

void VoiceTranscriptStore::show(const QString& messageId, const QString& known) {
    // An id already shown or loading is not fetched again.
    if (messageId.isEmpty() || m_entries.contains(messageId))
        return;
    if (const QString text = known.trimmed(); !text.isEmpty()) {
        // Known text skips the service and is stored as done with request 0.
        m_entries.insert(messageId, {QString(TRANSCRIPT_DONE), text, 0});
        bump();
        return;
    }
    if (!m_api) {
        Q_EMIT notice(QStringLiteral("chat.voiceToTextFailed"));
        return;
    }
    const quint64 request = ++m_nextRequest;
    m_entries.insert(messageId, {QString(TRANSCRIPT_LOADING), QString(), request});
    bump();
    // Started without being awaited. The task carries on by itself and reports back through the
    // entry and the signals.
    transcribe(QPointer<VoiceTranscriptStore>(this), messageId, request);
}

QCoro::Task<void> VoiceTranscriptStore::transcribe(QPointer<VoiceTranscriptStore> self, QString messageId,
                                                   quint64 request) {
    // `self` is still valid here, because this line runs inside show's call, before the first
    // suspension.
    QCoro::Task<core::Result<core::ImVoiceTranscript>> task = self->m_api->transcribeVoiceMessage(messageId);
    const core::Result<core::ImVoiceTranscript> result = co_await task;
    // Dropped when the entry was hidden or reset (another user, another request) meanwhile.
    if (!self || self->m_entries.value(messageId).request != request)
        co_return;
    // A failure and a success with no text both clear the entry; the notice tells the two cases
    // apart.
    const QString text = result ? result->text.value_or(QString()).trimmed() : QString();
    if (text.isEmpty()) {
        self->m_entries.remove(messageId);
        self->bump();
        Q_EMIT self->notice(result ? QStringLiteral("chat.voiceToTextEmpty")
                                   : QStringLiteral("chat.voiceToTextFailed"));
        co_return;
    }
    self->m_entries.insert(messageId, {QString(TRANSCRIPT_DONE), text, request});
    self->bump();
}

void VoiceTranscriptStore::hide(const QString& messageId) {
    if (m_entries.remove(messageId) > 0)
        bump();
}

void VoiceTranscriptStore::reset() {
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    bump();
}

void VoiceTranscriptStore::bump() {
    ++m_revision;
    Q_EMIT changed();
}

} // namespace kiwa::messaging
