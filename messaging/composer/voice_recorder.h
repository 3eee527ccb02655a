#pragma once

// Hold-to-talk: pressing starts a recording after 120 ms, sliding more than 70 px up marks it for
// cancelling, releasing sends it unless it is cancelled or shorter than 500 ms, and it stops by
// itself after five minutes. Leaving the foreground discards it. The microphone itself sits behind
// VoiceCaptureBackend (QtMultimedia in the app, a fake in tests), so the rules run in virtual time.
//
//   VoiceRecorder voice(backend, clock, cacheFolder);
//   connect(&voice, &VoiceRecorder::recorded, ...);   // (fileUri, durationMs)
//   voice.press(); ... voice.moveTo(dy); ... voice.release();

#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace kiwa::messaging {

inline constexpr qint64 VOICE_MIN_DURATION_MS = 500;
inline constexpr qint64 VOICE_MAX_DURATION_MS = 300000;
inline constexpr qint64 VOICE_COUNTDOWN_THRESHOLD_MS = 10000;
inline constexpr double VOICE_CANCEL_DISTANCE_PX = 70;
inline constexpr qint64 VOICE_START_DELAY_MS = 120;
inline constexpr qint64 VOICE_TICK_MS = 200;

// The microphone. start() begins writing `filePath`; stop() ends it and emits `stopped` with the
// finished file ("" when nothing was written), possibly later.
class VoiceCaptureBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A microphone exists and may be used.
    virtual bool available() const = 0;
    virtual bool start(const QString& filePath) = 0;
    virtual void stop() = 0;
    // The input level in dBFS-like units (-50 silent .. 0 loud).
    virtual double metering() const { return -50; }
Q_SIGNALS:
    void stopped(const QString& filePath);
    void failed(const QString& message);
};

class VoiceRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling NOTIFY stateChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY stateChanged)
    Q_PROPERTY(double elapsedMs READ elapsedMs NOTIFY elapsedChanged)
    // Seconds left (rounded up) in the last ten seconds, else 0.
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY elapsedChanged)
    Q_PROPERTY(double level READ level NOTIFY elapsedChanged)
public:
    VoiceRecorder(VoiceCaptureBackend* backend, core::Clock& clock, QString cacheFolder,
                  QObject* parent = nullptr);
    ~VoiceRecorder() override;

    bool isRecording() const { return m_state == State::Recording; }
    bool isCancelling() const { return m_cancelling; }
    bool pressed() const { return m_state != State::Idle; }
    double elapsedMs() const;
    int countdownSeconds() const;
    double level() const { return m_level; }

    // The hold-to-talk button went down.
    Q_INVOKABLE void press();
    // The pointer moved `dy` from where it went down (negative: up).
    Q_INVOKABLE void moveTo(double dy);
    Q_INVOKABLE void setCancelling(bool cancelling);
    // The button was let go.
    Q_INVOKABLE void release();
    // The application left the foreground.
    Q_INVOKABLE void interrupt();

Q_SIGNALS:
    void stateChanged();
    void elapsedChanged();
    // A finished recording to send.
    void recorded(const QString& fileUri, double durationMs);
    // Notices by their text key ("chat.voiceTooShort", "chat.voiceInterrupted",
    // "chat.voiceMicPermissionDenied", "chat.sendFailed").
    void notice(const QString& key);
    // A recording that ended without being sent: "cancelled", "too_short", "interrupted", "failed" or
    // "permission_denied".
    void discarded(const QString& outcome, double durationMs);

private:
    enum class State { Idle, Pressed, Recording, Finishing };
    void beginRecording();
    void finish(bool cancel);
    void onStopped(const QString& filePath);
    void tick();
    void reset();
    QString nextFilePath() const;

    QPointer<VoiceCaptureBackend> m_backend;
    core::Clock& m_clock;
    QString m_cacheFolder;
    State m_state = State::Idle;
    bool m_cancelling = false;
    qint64 m_startedAt = 0;
    qint64 m_finishedDuration = 0;
    QString m_outcome; // what the coming `stopped` means: "send" or a discard outcome
    double m_level = 0;
    core::Timer m_startTimer;
    core::Timer m_capTimer;
    core::Timer m_tickTimer;
};

} // namespace kiwa::messaging
