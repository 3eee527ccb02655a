#pragma once

// Voice messages turned into text on request, by message id: "loading" while the service transcribes,
// then "done" with the text shown under the bubble. A transcript the message already carries shows at
// once; an empty answer or a failure leaves no entry and says so.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kiwa::core {
class ImApi;
}

namespace kiwa::messaging {

inline constexpr QLatin1String TRANSCRIPT_LOADING{"loading"};
inline constexpr QLatin1String TRANSCRIPT_DONE{"done"};

class VoiceTranscriptStore : public QObject {
    Q_OBJECT
    // Bumped on every change so QML bindings that read entries re-evaluate.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit VoiceTranscriptStore(QObject* parent = nullptr);

    void setApi(core::ImApi* api);
    int revision() const { return m_revision; }
    // "", "loading" or "done".
    Q_INVOKABLE QString status(const QString& messageId) const;
    Q_INVOKABLE QString text(const QString& messageId) const;
    // Shows the transcript: `known` (the payload's own, trimmed) at once, else asks the service.
    Q_INVOKABLE void show(const QString& messageId, const QString& known);
    Q_INVOKABLE void hide(const QString& messageId);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();
    // "chat.voiceToTextEmpty" or "chat.voiceToTextFailed".
    void notice(const QString& key);

private:
    struct Entry {
        QString status;
        QString text;
        quint64 request = 0;
    };
    static QCoro::Task<void> transcribe(QPointer<VoiceTranscriptStore> self, QString messageId,
                                        quint64 request);
    void bump();

    core::ImApi* m_api = nullptr;
    QHash<QString, Entry> m_entries;
    quint64 m_nextRequest = 0;
    int m_revision = 0;
};

} // namespace kiwa::messaging
