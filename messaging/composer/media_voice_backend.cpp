/*
 * Drives QtMultimedia's recorder for VoiceRecorder. start() builds an audio input, a capture
 * session and a recorder on the default input the first time it runs, then points the recorder at
 * the requested file. stop() asks the recorder to stop. Results come back through the recorder's
 * state and error signals, which become the backend's stopped and failed signals. m_active lets
 * each recording report only once, so a stop after an error, or an error after a stop, is ignored.
 */
#include "messaging/composer/media_voice_backend.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

namespace kiwa::messaging {

MediaVoiceBackend::MediaVoiceBackend(QObject* parent)
    : VoiceCaptureBackend(parent) {}

MediaVoiceBackend::~MediaVoiceBackend() = default;

bool MediaVoiceBackend::available() const {
    return !QMediaDevices::audioInputs().isEmpty();
}

bool MediaVoiceBackend::start(const QString& filePath) {
    if (!available())
        return false;
    // Made on first use: a screen that never records never opens the audio stack.
    if (!m_recorder) {
        m_input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
        m_session = std::make_unique<QMediaCaptureSession>();
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioChannelCount(1);
        connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this,
                [this](QMediaRecorder::RecorderState state) {
                    if (state != QMediaRecorder::StoppedState || !m_active)
                        return;
                    m_active = false;
                    const QUrl written = m_recorder->actualLocation();
                    // The recorder's actual location is preferred when it is a local file;
                    // otherwise the path given to start() is reported.
                    Q_EMIT stopped(written.isLocalFile() ? written.toLocalFile() : m_filePath);
                });
        connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this,
                [this](QMediaRecorder::Error, const QString& message) {
                    if (!m_active)
                        return;
                    m_active = false;
                    Q_EMIT failed(message);
                });
    }
    // Kept as the fallback path for the stopped signal.
    m_filePath = filePath;
    m_recorder->setOutputLocation(QUrl::fromLocalFile(filePath));
    m_active = true;
    m_recorder->record();
    // Start succeeds only if the recorder holds no error right after record().
    return m_recorder->error() == QMediaRecorder::NoError;
}

void MediaVoiceBackend::stop() {
    // When nothing is recording, stopped is emitted at once with an empty path, so a caller
    // waiting for it still gets an answer.
    if (!m_recorder || !m_active) {
        Q_EMIT stopped(QString());
        return;
    }
    m_recorder->stop();
}

} // namespace kiwa::messaging
