#pragma once

// The real microphone for hold-to-talk: QtMultimedia's recorder on the default audio input, writing
// AAC in an MPEG-4 audio file.

#include "messaging/composer/voice_recorder.h"

#include <QString>
#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace kiwa::messaging {

class MediaVoiceBackend final : public VoiceCaptureBackend {
    Q_OBJECT
public:
    explicit MediaVoiceBackend(QObject* parent = nullptr);
    ~MediaVoiceBackend() override;

    bool available() const override;
    bool start(const QString& filePath) override;
    void stop() override;

private:
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QMediaRecorder> m_recorder;
    QString m_filePath;
    bool m_active = false;
};

} // namespace kiwa::messaging
