// A signed-in client that opens a chat, types texts into it and is then killed before the outbox's
// idle window sends them:
//   kiwa_chat_outbox_crash_child <base url> <token> <data folder> <user no> <conversation id> <prefix>
//   <count> [media]
// With "media" it first sends a picture (uploaded beforehand, as the composer does) whose send the
// service holds back, and a voice message whose upload the service holds back, so both are still on
// their way at the kill. Prints "ENQUEUED" once every text is queued ("<prefix> #<i>").

#include "clock.h"
#include "http_client.h"
#include "im/im_api.h"
#include "im/outbox.h"
#include "im/upload_api.h"
#include "kv_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdio>

using namespace kiwa;

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return QUrl::fromLocalFile(path).toString();
}

// The service answers the next call to `path` only after a long while.
bool holdBack(core::HttpClient& http, const QString& path) {
    core::RequestOptions options;
    options.body = QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("delayMs"), 30000}};
    return QCoro::waitFor(http.post(QStringLiteral("/__test/fail"), options)).ok();
}

// A picture as the composer hands it over: prepared, uploaded, then sent.
std::optional<messaging::ComposedImage> uploadedPicture(core::UploadApi& upload, const QString& folder) {
    // A 1×1 PNG.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    messaging::ComposedImage image;
    image.localUri = writeFile(folder + QStringLiteral("/prepared.png"), png);
    image.width = 1;
    image.height = 1;
    core::UploadFileRequest request;
    request.scene = QStringLiteral("message_image");
    request.fileUri = image.localUri;
    request.fileName = QStringLiteral("prepared.png");
    request.mimeType = QStringLiteral("image/png");
    const auto uploaded = QCoro::waitFor(upload.uploadFileToTos(request));
    if (image.localUri.isEmpty() || !uploaded.ok())
        return std::nullopt;
    image.remote = {uploaded->url, uploaded->objectKey};
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8 && args.size() != 9)
        return 2;
    const QString base = args[1], token = args[2], folder = args[3], userNo = args[4],
                  conversationId = args[5], prefix = args[6];
    const int count = args[7].toInt();
    const bool withMedia = args.value(8) == QLatin1String("media");

    core::HttpClientConfig config;
    config.baseUrl = [base] { return base; };
    config.getContext = [token] { return core::RequestContext{token}; };
    core::HttpClient http(config);
    core::ImApi im(http);
    core::UploadApi upload(http);
    core::KvStore storage(folder + QStringLiteral("/kv.sqlite"));
    messaging::ChatEnvironmentDeps deps;
    deps.api = &im;
    deps.upload = &upload;
    deps.storage = &storage;
    deps.clock = &core::Clock::system();
    deps.cacheFolder = folder + QStringLiteral("/cache");
    deps.dataFolder = folder;
    messaging::ChatEnvironment env(deps);
    env.followUser(userNo);
    if (!env.journal())
        return 3;

    messaging::ChatSession session(env.services());
    bool typed = false;
    auto typeTexts = [&] {
        if (typed || session.myParticipantId().isEmpty() || session.phase() != QLatin1String("ready"))
            return;
        typed = true;
        if (withMedia) {
            const auto picture = uploadedPicture(upload, folder);
            if (!picture || !holdBack(http, QStringLiteral("/api/im/messages/sendBatch")) ||
                !holdBack(http, QStringLiteral("/api/attachment/oss/signature"))) {
                QCoreApplication::exit(5);
                return;
            }
            session.sendComposed(QString(), {*picture}, std::nullopt);
            session.sendVoice(writeFile(folder + QStringLiteral("/recording.m4a"), QByteArray(2048, 'v')),
                              1500, std::nullopt);
        }
        for (int i = 0; i < count; ++i)
            session.send(QStringLiteral("%1 #%2").arg(prefix).arg(i));
        const int queued = session.outbox() ? session.outbox()->pendingCount() : 0;
        std::printf(queued == count ? "ENQUEUED\n" : "QUEUED %d\n", queued);
        std::fflush(stdout);
    };
    QObject::connect(&session, &messaging::ChatSession::participantsChanged, &app, typeTexts);
    QObject::connect(&session, &messaging::ChatSession::phaseChanged, &app, typeTexts);
    session.open(conversationId);
    QTimer::singleShot(15000, &app, [] { QCoreApplication::exit(4); });
    return app.exec();
}
