// The single-instance channel: a second start brings the first forward and hands it its arguments.

#include "single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QUuid>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace kiwa::shell;
using namespace Qt::StringLiterals;

namespace {

QString freshChannel() {
    return u"kiwa-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
}

template <typename F> bool spinUntil(F done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(SingleInstance, SecondStartHandsItsLinkToTheFirst) {
    const QString channel = freshChannel();
    SingleInstance primary(channel);
    ASSERT_TRUE(primary.claim());

    QStringList received;
    int launches = 0;
    QObject::connect(&primary, &SingleInstance::argumentReceived, [&](const QString& a) { received << a; });
    QObject::connect(&primary, &SingleInstance::secondLaunch, [&] {
        ++launches;
        // The links arrive before the activation, so the window comes forward already on the route.
        EXPECT_EQ(received.size(), 2);
    });

    // The second start blocks on the channel, as a separate process would: run it off this thread so
    // the primary's event loop can answer.
    auto second = std::async(std::launch::async, [channel] {
        SingleInstance other(channel);
        return other.claim({u"kiwa://nbti?spaceNo=1"_s, u"kiwa://f/t\u00e9"_s});
    });
    ASSERT_TRUE(
        spinUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(second.get()); // it found the primary and will exit
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(received, (QStringList{u"kiwa://nbti?spaceNo=1"_s, u"kiwa://f/t\u00e9"_s}));
}

TEST(SingleInstance, AnOverlongLineIsDropped) {
    const QString channel = freshChannel();
    SingleInstance primary(channel);
    ASSERT_TRUE(primary.claim());
    QStringList received;
    QObject::connect(&primary, &SingleInstance::argumentReceived, [&](const QString& a) { received << a; });

    QLocalSocket peer;
    peer.connectToServer(channel);
    ASSERT_TRUE(peer.waitForConnected(1000));
    peer.write("open " + QByteArray(20000, 'x') + "\nopen kiwa://late\n");
    peer.flush();
    ASSERT_TRUE(spinUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());
}
