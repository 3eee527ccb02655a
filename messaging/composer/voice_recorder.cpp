/*
 * Runs the hold-to-talk state machine Idle → Pressed → Recording → Finishing → Idle on the
 * injected clock and timers. press() arms the start timer. beginRecording() starts the backend
 * along with the cap and meter timers. release(), the cap timer or interrupt() store an outcome,
 * move to Finishing and ask the backend to stop. When the backend's stopped signal arrives,
 * onStopped() turns that outcome into recorded, or into a notice plus discarded, and deletes any
 * unsent file. reset() is the only way back to Idle, and it stops every timer.
 */
#include "messaging/composer/voice_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <cmath>

namespace kiwa::messaging {

VoiceRecorder::VoiceRecorder(VoiceCaptureBackend* backend, core::Clock& clock, QString cacheFolder,
                             QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_clock(clock)
    , m_cacheFolder(std::move(cacheFolder))
    , m_startTimer(clock)
    , m_capTimer(clock)
    , m_tickTimer(clock) {
    if (m_backend) {
        connect(m_backend, &VoiceCaptureBackend::stopped, this, &VoiceRecorder::onStopped);
        // A backend failure in any non-idle state ends the attempt as "failed", reporting the
        // duration measured before reset clears it.
        connect(m_backend, &VoiceCaptureBackend::failed, this, [this](const QString&) {
            if (m_state == State::Idle)
                return;
            const double duration = elapsedMs();
            reset();
            Q_EMIT notice(QStringLiteral("chat.sendFailed"));
            Q_EMIT discarded(QStringLiteral("failed"), duration);
        });
    }
}

VoiceRecorder::~VoiceRecorder() = default;

double VoiceRecorder::elapsedMs() const {
    // Recording measures live time, Finishing reports the frozen length, and Idle or Pressed give
    // 0.
    if (m_state == State::Recording)
        return double(m_clock.monotonicMs() - m_startedAt);
    return m_state == State::Finishing ? double(m_finishedDuration) : 0;
}

int VoiceRecorder::countdownSeconds() const {
    if (m_state != State::Recording)
        return 0;
    // For example, at 295,500 ms elapsed, left is 4,500 and the result is ceil(4.5) = 5. At
    // 289,000 ms, left is 11,000, above the 10,000 threshold, so the result is 0.
    const double left = double(VOICE_MAX_DURATION_MS) - elapsedMs();
    return left <= double(VOICE_COUNTDOWN_THRESHOLD_MS) ? int(std::ceil(qMax(0.0, left) / 1000.0)) : 0;
}

void VoiceRecorder::press() {
    if (m_state != State::Idle)
        return;
    if (!m_backend || !m_backend->available()) {
        Q_EMIT notice(QStringLiteral("chat.voiceMicPermissionDenied"));
        Q_EMIT discarded(QStringLiteral("permission_denied"), 0);
        return;
    }
    m_state = State::Pressed;
    m_cancelling = false;
    // The start delay means a quick tap never opens the microphone; release() during Pressed
    // discards it as too short.
    m_startTimer.start(VOICE_START_DELAY_MS, [this] { beginRecording(); });
    Q_EMIT stateChanged();
}

void VoiceRecorder::beginRecording() {
    if (m_state != State::Pressed || !m_backend)
        return;
    // A backend that refuses to start is treated like a denied microphone.
    if (!m_backend->start(nextFilePath())) {
        reset();
        Q_EMIT notice(QStringLiteral("chat.voiceMicPermissionDenied"));
        Q_EMIT discarded(QStringLiteral("permission_denied"), 0);
        return;
    }
    m_state = State::Recording;
    m_startedAt = m_clock.monotonicMs();
    m_level = 0;
    // The cap ends the recording at five minutes with whatever cancel state holds at that moment.
    m_capTimer.start(VOICE_MAX_DURATION_MS, [this] { finish(m_cancelling); });
    m_tickTimer.start(VOICE_TICK_MS, [this] { tick(); });
    Q_EMIT stateChanged();
    Q_EMIT elapsedChanged();
}

void VoiceRecorder::tick() {
    if (m_state != State::Recording)
        return;
    // The meter rises quickly and falls slowly so the bars don't flicker.
    const double target = qBound(0.0, (m_backend ? m_backend->metering() : -50.0) + 50.0, 50.0) / 50.0;
    // From 0 toward 0.6 the level rises by 0.6 × 0.45 = 0.27. From 0.27 back toward 0 it falls by
    // only 0.27 × 0.18 ≈ 0.049.
    m_level += (target - m_level) * (target > m_level ? 0.45 : 0.18);
    // The tick timer is re-armed on each tick, so it runs until the state leaves Recording or a
    // timer is stopped.
    m_tickTimer.start(VOICE_TICK_MS, [this] { tick(); });
    Q_EMIT elapsedChanged();
}

void VoiceRecorder::moveTo(double dy) {
    // Only upward movement counts: dy = -80 cancels, while dy = -70 or any downward move clears
    // cancelling.
    setCancelling(-dy > VOICE_CANCEL_DISTANCE_PX);
}

void VoiceRecorder::setCancelling(bool cancelling) {
    // The flag is frozen once Finishing starts, because the outcome is already decided.
    if (m_state == State::Idle || m_state == State::Finishing || cancelling == m_cancelling)
        return;
    m_cancelling = cancelling;
    Q_EMIT stateChanged();
}

void VoiceRecorder::release() {
    if (m_state == State::Pressed) {
        // Let go before the microphone started: nothing was recorded.
        const bool cancelled = m_cancelling;
        reset();
        if (!cancelled)
            Q_EMIT notice(QStringLiteral("chat.voiceTooShort"));
        Q_EMIT discarded(cancelled ? QStringLiteral("cancelled") : QStringLiteral("too_short"), 0);
        return;
    }
    if (m_state == State::Recording)
        finish(m_cancelling);
}

void VoiceRecorder::interrupt() {
    if (m_state == State::Pressed) {
        reset();
        return;
    }
    if (m_state != State::Recording)
        return;
    // Interrupting is treated like finishing, but with the "interrupted" outcome.
    m_finishedDuration = m_clock.monotonicMs() - m_startedAt;
    m_outcome = QStringLiteral("interrupted");
    m_state = State::Finishing;
    m_capTimer.stop();
    m_tickTimer.stop();
    Q_EMIT stateChanged();
    m_backend->stop();
}

void VoiceRecorder::finish(bool cancel) {
    if (m_state != State::Recording)
        return;
    // For example, a 400 ms hold that is not cancelled ends as "too_short", below the 500 ms
    // minimum.
    m_finishedDuration = m_clock.monotonicMs() - m_startedAt;
    if (cancel)
        m_outcome = QStringLiteral("cancelled");
    else if (m_finishedDuration < VOICE_MIN_DURATION_MS)
        m_outcome = QStringLiteral("too_short");
    else
        m_outcome = QStringLiteral("send");
    m_state = State::Finishing;
    m_capTimer.stop();
    m_tickTimer.stop();
    Q_EMIT stateChanged();
    // Without a backend, the stop is completed directly with no file, so the state still returns
    // to Idle.
    if (m_backend)
        m_backend->stop();
    else
        onStopped(QString());
}

void VoiceRecorder::onStopped(const QString& filePath) {
    // Ignores stopped signals that arrive in any other state, such as the empty one stop() emits
    // when nothing is recording.
    if (m_state != State::Finishing)
        return;
    // Outcome and duration are copied first because reset() clears them; resetting before emitting
    // means any slot sees the recorder Idle.
    const QString outcome = m_outcome;
    const double duration = double(m_finishedDuration);
    reset();
    // A missing or empty file counts as nothing recorded.
    const bool hasFile = !filePath.isEmpty() && QFileInfo(filePath).size() > 0;
    if (outcome == QLatin1String("send") && hasFile) {
        Q_EMIT recorded(QUrl::fromLocalFile(filePath).toString(), duration);
        return;
    }
    // Every outcome other than a successful send deletes the file.
    if (!filePath.isEmpty())
        QFile::remove(filePath);
    // A "send" with no usable file is reported as a failed send.
    if (outcome == QLatin1String("send")) {
        Q_EMIT notice(QStringLiteral("chat.sendFailed"));
        Q_EMIT discarded(QStringLiteral("failed"), duration);
        return;
    }
    if (outcome == QLatin1String("too_short"))
        Q_EMIT notice(QStringLiteral("chat.voiceTooShort"));
    else if (outcome == QLatin1String("interrupted"))
        Q_EMIT notice(QStringLiteral("chat.voiceInterrupted"));
    Q_EMIT discarded(outcome, duration);
}

// Stops all three timers so no late callback acts on a finished attempt.
void VoiceRecorder::reset() {
    m_startTimer.stop();
    m_capTimer.stop();
    m_tickTimer.stop();
    m_state = State::Idle;
    m_cancelling = false;
    m_outcome.clear();
    m_level = 0;
    Q_EMIT stateChanged();
    Q_EMIT elapsedChanged();
}

QString VoiceRecorder::nextFilePath() const {
    // Creates the cache folder if needed. The random base-36 part keeps names distinct when now()
    // repeats.
    QDir().mkpath(m_cacheFolder);
    const QString name = QStringLiteral("voice-%1-%2.m4a")
                             .arg(m_clock.now())
                             .arg(QRandomGenerator::global()->bounded(1u << 30), 0, 36);
    return QDir(m_cacheFolder).filePath(name);
}

} // namespace kiwa::messaging
