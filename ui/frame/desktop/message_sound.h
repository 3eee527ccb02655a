#pragma once

// The new-message sound. Behind an interface so the notification logic can be checked without an
// audio device.

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QSoundEffect;
class QTemporaryFile;

namespace kiwa::frame {

class MessageSound {
public:
    virtual ~MessageSound() = default;
    // From the start, even when the previous play has not ended. Failures are ignored.
    virtual void play() = 0;
};

// Plays "/sounds/kiwa_message.wav" from the embedded files. The player is made on the first play:
// the sound effect needs a file, so the bytes are written once to a private temporary file.
class EmbeddedMessageSound final : public QObject, public MessageSound {
    Q_OBJECT
public:
    using ReadEmbedded = std::function<std::optional<QByteArray>(const QString&)>;

    explicit EmbeddedMessageSound(ReadEmbedded readEmbedded, QObject* parent = nullptr);
    ~EmbeddedMessageSound() override;

    void play() override;

private:
    bool prepare();

    ReadEmbedded m_readEmbedded;
    std::unique_ptr<QTemporaryFile> m_file;
    QSoundEffect* m_effect = nullptr;
    bool m_unavailable = false;
};

} // namespace kiwa::frame
