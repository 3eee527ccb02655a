#include "message_sound.h"

#include "desktop_rules.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>

namespace kiwa::frame {

Q_LOGGING_CATEGORY(lcMessageSound, "kiwa.frame.desktop.sound")

EmbeddedMessageSound::EmbeddedMessageSound(ReadEmbedded readEmbedded, QObject* parent)
    : QObject(parent)
    , m_readEmbedded(std::move(readEmbedded)) {}

EmbeddedMessageSound::~EmbeddedMessageSound() = default;

bool EmbeddedMessageSound::prepare() {
    if (m_effect)
        return true;
    if (m_unavailable)
        return false;
    const auto bytes = m_readEmbedded ? m_readEmbedded(QString(MESSAGE_SOUND_PATH)) : std::nullopt;
    if (!bytes || bytes->isEmpty()) {
        qCWarning(lcMessageSound) << "message sound not embedded";
        m_unavailable = true;
        return false;
    }
    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kiwa-message-XXXXXX.wav"));
    if (!m_file->open() || m_file->write(*bytes) != bytes->size() || !m_file->flush()) {
        qCWarning(lcMessageSound) << "message sound could not be staged:" << m_file->errorString();
        m_file.reset();
        m_unavailable = true;
        return false;
    }
    m_effect = new QSoundEffect(this);
    m_effect->setSource(QUrl::fromLocalFile(m_file->fileName()));
    return true;
}

void EmbeddedMessageSound::play() {
    if (!prepare())
        return;
    // The effect restarts from the beginning when asked to play again.
    m_effect->stop();
    m_effect->play();
}

} // namespace kiwa::frame
