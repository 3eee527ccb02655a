// A signed-in client that opens a chat, types texts into it and is then killed before the outbox's
// idle window sends them:
//   kiwa_chat_outbox_crash_child <base url> <token> <data folder> <user no> <conversation id> <prefix>
//   <count>
// Prints "ENQUEUED" once every text is queued ("<prefix> #<i>").

#include "clock.h"
#include "http_client.h"
#include "im/im_api.h"
#include "im/outbox.h"
#include "kv_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_session.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

using namespace kiwa;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8)
        return 2;
    const QString base = args[1], token = args[2], folder = args[3], userNo = args[4],
                  conversationId = args[5], prefix = args[6];
    const int count = args[7].toInt();

    core::HttpClientConfig config;
    config.baseUrl = [base] { return base; };
    config.getContext = [token] { return core::RequestContext{token}; };
    core::HttpClient http(config);
    core::ImApi im(http);
    core::KvStore storage(folder + QStringLiteral("/kv.sqlite"));
    messaging::ChatEnvironmentDeps deps;
    deps.api = &im;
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
