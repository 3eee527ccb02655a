#pragma once

// One visit to the scanner: QR codes read from a picture the user opens, pastes or drops, or from
// the camera's frames when there is a camera. A friend's invite replaces the scanner with their
// profile; the user's own code is said once per code; anything else is "no code here" for a picture
// and ignored for the camera (which sees all sorts of codes on the way).

#include "friend_store.h"
#include "share_invites.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVideoSink>

class QVideoFrame;

namespace kiwa::social {

class ScanSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiwa::social::FriendStore* friends MEMBER m_friends NOTIFY dependenciesChanged)
    Q_PROPERTY(kiwa::social::ShareInvites* invites READ invites WRITE setInvites NOTIFY dependenciesChanged)
    // The camera preview's sink: its frames are scanned.
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    // The text key of what the last scan says ("" when nothing to say); `messageSerial` grows with each
    // saying, so the same words said again show again.
    Q_PROPERTY(QString messageKey READ messageKey NOTIFY messageChanged)
    Q_PROPERTY(int messageSerial READ messageSerial NOTIFY messageChanged)
public:
    explicit ScanSession(QObject* parent = nullptr);

    ShareInvites* invites() const { return m_invites; }
    void setInvites(ShareInvites* invites);
    QVideoSink* videoSink() const { return m_sink; }
    void setVideoSink(QVideoSink* sink);
    bool cameraAvailable() const;
    QString messageKey() const { return m_messageKey; }
    int messageSerial() const { return m_messageSerial; }

    // Asks for a picture file with the desktop's file dialog (titled `title`, pictures listed as
    // `filterName`), then scans it.
    Q_INVOKABLE void pickPicture(const QString& title, const QString& filterName);
    // A picture file (a local file URL or path).
    Q_INVOKABLE void scanFile(const QUrl& file);
    // Dropped files: the first that is a picture with a code of ours wins.
    Q_INVOKABLE void scanDropped(const QList<QUrl>& files);
    // The clipboard's picture (or the picture file copied in a file manager); false when it holds none.
    Q_INVOKABLE bool scanClipboard();
    void scanPicture(const QImage& picture);
    void scanCameraFrame(const QImage& frame);

Q_SIGNALS:
    void dependenciesChanged();
    void videoSinkChanged();
    void messageChanged();

private:
    enum class Source { Album, Camera };
    void handleCodes(const QStringList& codes, Source source);
    void say(const QString& key);
    void onFrame(const QVideoFrame& frame);

    QPointer<FriendStore> m_friends;
    QPointer<ShareInvites> m_invites;
    QPointer<QVideoSink> m_sink;
    QString m_messageKey;
    int m_messageSerial = 0;
    QSet<QString> m_cameraSeen; // codes the camera reported already
    qint64 m_lastFrameMs = 0;
    bool m_done = false; // a profile was opened: later frames are not scanned
};

} // namespace kiwa::social
