/*
 * Turns every way of showing the scanner a code into one outcome. A picked file, dropped files,
 * the clipboard and throttled, downscaled camera frames all pass through decodeQrCodes and then
 * handleCodes. handleCodes picks one candidate against the user's own token and classifies it. It
 * then either sets a message key or opens the friend's profile. Camera results are deduplicated in
 * m_cameraSeen, and once a profile is opened m_done makes every later call a no-op. Until
 * setInvites has a loaded token, the own token is "", and the user's own code is classified as an
 * invite.
 */
#include "scan_session.h"

#include "core/friend/friend_records.h"
#include "friend_rules.h"
#include "friend_store.h"
#include "qr_picture.h"
#include "share_invites.h"

#include <QApplication>
#include <QCameraDevice>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QMediaDevices>
#include <QMimeData>
#include <QStandardPaths>
#include <QVideoFrame>
#include <QVideoSink>

namespace kiwa::social {

namespace {

// Frames are scanned a few times a second, not at the camera's rate.
constexpr qint64 FRAME_INTERVAL_MS = 250;
// A camera frame is scaled down to this width before it is read: codes held up to a camera are big.
constexpr int FRAME_SCAN_WIDTH = 800;

// A null image for anything that is not a readable picture.
QImage readPicture(const QUrl& file) {
    // A local file URL is read by its path, any other URL by its string form. Auto-transform
    // applies the orientation stored in the image's metadata, so a photo taken sideways is decoded
    // upright.
    QImageReader reader(file.isLocalFile() ? file.toLocalFile() : file.toString());
    reader.setAutoTransform(true);
    return reader.read();
}

// Token breaks out to the shared return rather than using a default case, so the switch still
// lists every kind.
const char* kindName(ScanKind kind) {
    switch (kind) {
    case ScanKind::Foreign:
        return "foreign";
    case ScanKind::Self:
        return "self";
    case ScanKind::Token:
        break;
    }
    return "token";
}

} // namespace

ScanSession::ScanSession(QObject* parent)
    : QObject(parent) {}

// Re-setting the same object returns before the signal. loadShareToken itself returns when the
// token is loaded or loading, so repeated sets start at most one request.
void ScanSession::setInvites(ShareInvites* invites) {
    if (m_invites == invites)
        return;
    m_invites = invites;
    // The user's own token tells their own code from a friend's.
    if (m_invites)
        m_invites->loadShareToken();
    Q_EMIT dependenciesChanged();
}

bool ScanSession::cameraAvailable() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

// Dropping every connection from the old sink to this object stops a previous preview's frames
// from still reaching onFrame.
void ScanSession::setVideoSink(QVideoSink* sink) {
    if (m_sink == sink)
        return;
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = sink;
    if (m_sink)
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &ScanSession::onFrame);
    Q_EMIT videoSinkChanged();
}

void ScanSession::onFrame(const QVideoFrame& frame) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With m_lastFrameMs at 0, the first frame always passes. At 30 frames a second, only about
    // one frame in every eight is scanned after that. m_done also stops decoding once a profile
    // has opened.
    if (m_done || now - m_lastFrameMs < FRAME_INTERVAL_MS)
        return;
    m_lastFrameMs = now;
    QImage image = frame.toImage();
    // Scaling keeps the aspect ratio: a 1920×1080 frame is read as 800×450. Narrower frames are
    // read as they are.
    if (image.width() > FRAME_SCAN_WIDTH)
        image = image.scaledToWidth(FRAME_SCAN_WIDTH);
    scanCameraFrame(image);
}

// QFileDialog is a widget, so an application that is only a QGuiApplication returns without
// asking. The dialog has no parent and deletes itself on close. open() returns at once, and the
// scan runs from the accepted handler on the single file ExistingFile allows.
void ScanSession::pickPicture(const QString& title, const QString& filterName) {
    // The widgets' dialog: the desktop's own where there is a portal, Qt's elsewhere.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* dialog =
        new QFileDialog(nullptr, title, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                        filterName + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QList<QUrl> files = dialog->selectedUrls();
        if (!files.isEmpty())
            scanFile(files.first());
    });
    dialog->open();
}

void ScanSession::scanFile(const QUrl& file) {
    scanPicture(readPicture(file));
}

void ScanSession::scanDropped(const QList<QUrl>& files) {
    // All files' codes are gathered into one list and handled once, so a single candidate is
    // picked across every dropped file.
    QStringList codes;
    for (const QUrl& file : files)
        codes += decodeQrCodes(readPicture(file));
    handleCodes(codes, Source::Album);
}

bool ScanSession::scanClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return false;
    // An image on the clipboard wins over URLs. The result is true once something was handed on,
    // even if it held no code; that outcome is shown through messageKey.
    if (data->hasImage()) {
        scanPicture(qvariant_cast<QImage>(data->imageData()));
        return true;
    }
    if (data->hasUrls() && !data->urls().isEmpty()) {
        scanDropped(data->urls());
        return true;
    }
    return false;
}

void ScanSession::scanPicture(const QImage& picture) {
    handleCodes(decodeQrCodes(picture), Source::Album);
}

void ScanSession::scanCameraFrame(const QImage& frame) {
    handleCodes(decodeQrCodes(frame), Source::Camera);
}

void ScanSession::handleCodes(const QStringList& codes, Source source) {
    if (m_done)
        return;
    const QString own = m_invites ? m_invites->ownToken() : QString();
    const QString code = pickScanCandidate(codes, own);
    const ScanKind kind = classifyScanResult(code, own);
    // For the camera, foreign and already-seen codes return before the report, so a code held up
    // for many frames is reported and spoken once. Pictures always report and speak.
    if (source == Source::Camera) {
        // Each distinct code is looked at once; foreign ones say nothing.
        if (kind == ScanKind::Foreign || m_cameraSeen.contains(code))
            return;
        m_cameraSeen.insert(code);
    }
    if (m_friends)
        m_friends->reportScan(source == Source::Camera ? QStringLiteral("camera") : QStringLiteral("album"),
                              QLatin1String(kindName(kind)));
    switch (kind) {
    case ScanKind::Foreign:
        say(QStringLiteral("scan.albumNoCode"));
        return;
    case ScanKind::Self:
        say(QStringLiteral("scan.selfCode"));
        return;
    case ScanKind::Token:
        break;
    }
    // Set before opening the profile, so every later frame, picture or paste is ignored. The
    // dereference relies on a Token kind meaning parseShareToken found a token in the code.
    m_done = true;
    if (m_friends)
        m_friends->openProfile({{QStringLiteral("token"), *parseShareToken(code)},
                                {QStringLiteral("channel"), QString(core::FRIEND_CHANNEL_QR)},
                                {QStringLiteral("share"), parseShareAttribution(code).value_or(QString())}},
                               true);
}

// The serial grows on every call, so the same key spoken twice in a row (two pictures without a
// code) still changes a property QML can react to.
void ScanSession::say(const QString& key) {
    m_messageKey = key;
    ++m_messageSerial;
    Q_EMIT messageChanged();
}

} // namespace kiwa::social
