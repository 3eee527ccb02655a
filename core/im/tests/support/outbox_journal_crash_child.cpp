// A client that queues texts with the outbox journal and is then killed before the idle window ends:
//   kiwa_outbox_journal_crash_child <journal path> <conversation id> <text prefix> <count>
// Prints "ENQUEUED" once every text is queued; prints "FLUSHED" if the window fired after all.

#include "clock.h"
#include "im/client_identity.h"
#include "im/outbox.h"
#include "im/outbox_journal.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

using namespace kiwa::core;

namespace {

QCoro::Task<Result<void>> reportFlush(QList<OutboxItem> items) {
    std::printf("FLUSHED %lld\n", static_cast<long long>(items.size()));
    std::fflush(stdout);
    co_return Result<void>::success();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString conversationId = args[2];
    OutboxJournal journal(args[1]);
    if (!journal.isOpen())
        return 3;
    Outbox outbox(Clock::system(), journal.attach(conversationId, {.flush = reportFlush}));
    const int count = args[4].toInt();
    for (int i = 0; i < count; ++i)
        outbox.enqueue(
            {newClientMessageId(), QStringLiteral("%1 #%2").arg(args[3]).arg(i), Clock::system().now()});
    std::printf("ENQUEUED\n");
    std::fflush(stdout);
    return app.exec();
}
