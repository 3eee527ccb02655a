// A message from another member while the window is not focused, end to end: kiwa-service pushes it
// over the real WebSocket, the list refreshes, and the desktop signals follow — launcher count and
// tray overlay, tray blink, the tray panel's rows, one shell toast. A click on the panel row opens
// that chat and stops the blink.
#include "composition_root.h"
#include "desktop_toasts.h"
#include "embedded_files.h"
#include "embedded_scheme.h"
#include "im/im_api.h"
#include "local_service.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/messaging_module.h"
#include "navigation_context.h"
#include "platform/fake_platform.h"
#include "realtime/realtime_manager.h"
#include "router.h"
#include "session/client_session.h"
#include "session_world.h"
#include "shell_bridge.h"
#include "shell_command_handlers.h"
#include "shell_singletons.h"
#include "test_paths.h"
#include "tray_controller.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Kiwa_ShellPlugin)

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (item->objectName() == name && item->isVisible())
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, out);
}

class DesktopUnreadE2E : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiwa-test-bus");
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        qputenv("KIWA_API_BASE_URL", service.baseUrl().toUtf8());
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();

        shellEngine.addImportPath(u"qrc:/qt/qml"_s);
        shellEngine.setNetworkAccessManagerFactory(&namFactory);
        toasts = std::make_unique<shell::DesktopToasts>(&shellEngine);
        handlers = std::make_unique<shell::ShellCommandHandlers>(
            shell::ShellFlavour::TrayDesktop, toasts.get(), [this] { ++mainShown; },
            [this](const QString& event, const QJsonValue& payload) {
                bridge->emitEvent(u"main"_s, event, payload);
            });
        bridge = std::make_unique<shell::ShellBridge>(*handlers);
        ShellBridgeSingleton::setBridge(shellEngine, bridge.get());
        tray = std::make_unique<shell::TrayController>(
            platform, &shellEngine,
            shell::TrayController::Hooks{[this] { ++mainShown; },
                                         [this](const QString& w, const QString& e, const QJsonValue& p) {
                                             bridge->emitEvent(w, e, p);
                                         }});
        handlers->setTrayController(tray.get());
    }
    void TearDown() override {
        qunsetenv("KIWA_API_BASE_URL");
        handlers->setTrayController(nullptr);
    }

    frame::DesktopHost host() {
        frame::DesktopHost h;
        h.bridge = bridge.get();
        h.trayDesktop = true;
        h.mainWindow = &mainView;
        h.readEmbedded = [this](const QString& key) { return files.readExact(key); };
        h.setBadgeCount = [this](int count) { platform.setBadgeCount(count); };
        h.setOverlayImage = [this](const QImage& image) { platform.setOverlayImage(&mainView, image); };
        h.requestAttention = [this] { platform.requestAttention(&mainView); };
        h.notificationPermitted = [] { return true; };
        h.requestNotificationPermission = [] { return true; };
        h.showNotification = [this](const QString& title, const QString& body) {
            platform.showNotification(title, body);
        };
        return h;
    }

    QList<QQuickItem*> panelRows() {
        tray->ensurePanelLoaded();
        QList<QQuickItem*> rows;
        collect(tray->panelView()->rootObject(), u"trayPreviewRow"_s, rows);
        return rows;
    }

    // Another member of the island's group chat.
    QString otherMemberOf(frame::CompositionRoot& root, const QString& conversationId) {
        const auto participants = QCoro::waitFor(root.session().im().listParticipants(conversationId));
        if (!participants.ok())
            return {};
        for (const auto& p : participants.value().participants) {
            if (p.participantType == u"USER"_s && p.participantId != participants.value().myParticipantId)
                return p.participantId;
        }
        return {};
    }

    core::SystemClock clock;
    kiwa::testing::LocalService service;
    shell::EmbeddedFiles files{shell::builtInEmbeddedTable()};
    shell::EmbeddedNetworkAccessManagerFactory namFactory{files};
    QQmlEngine shellEngine;
    shell::FakePlatform platform;
    std::unique_ptr<shell::DesktopToasts> toasts;
    std::unique_ptr<shell::ShellCommandHandlers> handlers;
    std::unique_ptr<shell::ShellBridge> bridge;
    std::unique_ptr<shell::TrayController> tray;
    QQuickView mainView;
    int mainShown = 0;
};

} // namespace

TEST_F(DesktopUnreadE2E, AMessageWhileUnfocusedSignalsOnceAndThePanelRowOpensTheChat) {
    frame::CompositionRoot root(host(), clock);
    auto& auth = root.session().auth();
    ASSERT_TRUE(waitUntil([&] { return auth.status() == u"anon"_s; }));
    ASSERT_TRUE(QCoro::waitFor(auth.sendOtp(u"13800138000"_s)).ok());
    ASSERT_TRUE(
        QCoro::waitFor(auth.verifyOtp(u"13800138000"_s, service.lastOtp(u"13800138000"_s, u"86"_s))).ok());
    ASSERT_TRUE(waitUntil([&] { return root.session().realtime().getStatus() == u"ready"_s; }, 10000));

    // The Messages tab loads the list; what is unread at sign-in never notifies.
    auto& list = root.messaging().conversations();
    list.startLoad();
    ASSERT_TRUE(waitUntil([&] { return list.status() == messaging::ConversationsStore::Status::Ready; }));
    ASSERT_FALSE(list.groups().isEmpty());
    const int toastsBefore = toasts->visibleCount();
    const int attentionBefore = platform.attentionRequests;
    const int unreadBefore = root.messaging().groups().totalUnread();
    EXPECT_FALSE(mainView.isActive());

    const QString conversationId = list.groups().first().conversationId;
    const QString sender = otherMemberOf(root, conversationId);
    ASSERT_FALSE(sender.isEmpty());
    const QJsonValue posted = service.envelope("POST", u"/__test/post-message"_s,
                                               QJsonObject{{u"conversationId"_s, conversationId},
                                                           {u"as"_s, sender},
                                                           {u"text"_s, u"are we still on for tonight?"_s}});
    ASSERT_EQ(posted.toObject().value(u"code"_s).toInt(), 0)
        << QJsonDocument(posted.toObject()).toJson().toStdString();

    // Badge: the launcher count and the tray overlay follow the new total.
    ASSERT_TRUE(waitUntil(
        [&] { return !platform.badgeCounts.isEmpty() && platform.badgeCounts.last() == unreadBefore + 1; },
        10000));
    ASSERT_FALSE(platform.overlays.isEmpty());
    EXPECT_FALSE(platform.overlays.last().isNull());
    // One shell toast, the taskbar flash and the tray blink.
    ASSERT_TRUE(waitUntil([&] { return toasts->visibleCount() == toastsBefore + 1; }));
    EXPECT_EQ(platform.attentionRequests, attentionBefore + 1);
    EXPECT_TRUE(tray->alertState()->blinking->load());
    // The tray payload: the conversation's row with the new preview first.
    const QJsonObject payload = handlers->get_tray_preview().toObject();
    const QJsonArray items = payload.value(u"items"_s).toArray();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().toObject().value(u"conversationId"_s).toString(), conversationId);
    EXPECT_TRUE(
        items.first().toObject().value(u"preview"_s).toString().contains(u"are we still on for tonight?"_s));

    // The panel shows the rows; clicking the first opens that group chat and stops the blink.
    QList<QVariantMap> routes;
    QObject::connect(&root.navigation().router(), &frame::navigation::Router::entryPushed,
                     [&](const QVariantMap& entry) { routes.append(entry); });
    tray->trayPointerEntered(shell::PhysicalRect{1800, 1040, 24, 24});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->panelView()->isVisible(); }, 3000));
    const QList<QQuickItem*> rows = panelRows();
    ASSERT_EQ(rows.size(), items.size());
    QTest::qWait(100);
    QDir().mkpath(kiwa::testing::paths::screenshotDir());
    tray->panelView()->grabWindow().save(kiwa::testing::paths::screenshotDir() +
                                         u"/tray-panel-demo-world.png"_s);
    QQuickItem* first = rows.first();
    QTest::mouseClick(tray->panelView(), Qt::LeftButton, {},
                      first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !routes.isEmpty(); }));
    EXPECT_EQ(routes.first().value(u"pattern"_s).toString(), u"/chat/group/[conversationId]"_s);
    EXPECT_EQ(routes.first().value(u"params"_s).toMap().value(u"conversationId"_s).toString(),
              conversationId);
    EXPECT_TRUE(waitUntil([&] { return !tray->alertState()->blinking->load(); }));
    EXPECT_GE(mainShown, 1);
}
