#pragma once

// The client as the application composes it, over a real kiwa-service signed in as one of the demo
// people, plus an offscreen view with the theme, the texts and the fonts. Shared by the chat and
// composer screen tests; the Qt Quick tests publish the same client (ClientScreens) into their own
// engine.

#include "alert_store.h"
#include "client_world.h"
#include "clock.h"
#include "costume_value.h"
#include "i18n.h"
#include "local_service.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/messaging_module.h"
#include "octopus_composer.h"
#include "profile/launch_store.h"
#include "qml_instances.h"
#include "router.h"
#include "screen_fonts.h"
#include "session/client_session.h"
#include "test_paths.h"
#include "text_lookup.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <functional>
#include <memory>
#include <utility>

namespace kiwa::testing {

using namespace Qt::StringLiterals;

// Items by objectName through the visual tree (list delegates are not QObject children of the view).
inline void collectItems(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
    if (!root)
        return;
    if (root->objectName() == name)
        out.append(root);
    for (QQuickItem* child : root->childItems())
        collectItems(child, name, out);
}

inline QList<QQuickItem*> findItems(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    collectItems(root, name, out);
    return out;
}

inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    const QList<QQuickItem*> found = findItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The drawn pixel art by its embedded key ("/art/costume/c01.png"), as the application's table holds it.
inline std::optional<QByteArray> readDrawnArt(const QString& key) {
    if (!key.startsWith(u"/art/"_s))
        return std::nullopt;
    QFile file(paths::artDir() + key.mid(4));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What every screen reads besides its feature's stores: the texts (en-US), the theme, the toasts and alerts,
// with the interface fonts registered.
struct InterfaceParts {
    InterfaceParts() {
        registerScreenFonts();
        QString error;
        auto tables = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
        translator =
            std::make_shared<components::Translator>(u"en-US"_s, tables.value_or(components::TextTables{}));
        i18n = std::make_unique<components::I18n>(translator);
        theme = std::make_unique<components::ThemeStore>(nullptr, [] { return false; });
        components::OctopusComposer::shared().setLayerReader(readDrawnArt);
    }

    void provideTo(QQmlEngine& engine) {
        components::provide(engine, theme.get());
        components::provide(engine, i18n.get());
        components::provide(engine, &toast);
        components::provide(engine, &alerts);
    }

    core::TextLookup translate() const {
        return
            [tr = translator](const QString& key, const QVariantMap& params) { return tr->t(key, params); };
    }

    std::shared_ptr<components::Translator> translator;
    std::unique_ptr<components::I18n> i18n;
    std::unique_ptr<components::ThemeStore> theme;
    core::VirtualClock toastClock;
    components::ToastStore toast{toastClock};
    components::AlertStore alerts{[] { return u"OK"_s; }};
};

// Every call to `path` fails with a server error `count` times.
inline bool failCalls(LocalService& service, const QString& path, int count) {
    return service
               .call("POST", u"/__test/fail"_s,
                     {{u"path"_s, path}, {u"httpStatus"_s, 500}, {u"count"_s, count}})
               .status == 200;
}

inline bool clearFailures(LocalService& service) {
    return service.call("POST", u"/__test/clear-failures"_s, {}).status == 200;
}

// Archives the first `count` islands of `user` (signed in with `token`), all by default: they leave
// the list.
inline bool archiveIslands(LocalService& service, const QString& token, const QString& user, int count = -1) {
    const QJsonArray cards =
        service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, token).data().toArray();
    for (const QJsonValue& card : cards) {
        if (count-- == 0)
            break;
        const QString spaceNo = card.toObject().value(u"spaceNo"_s).toString();
        if (service.call("POST", u"/__test/archive-space"_s, {{u"spaceNo"_s, spaceNo}, {u"userNo"_s, user}})
                .status != 200)
            return false;
    }
    return !cards.isEmpty();
}

// Dresses everyone of the demo world in costumes: each person's own avatar in every island they are
// in, and the agents of the first person's islands, preset after preset (run before signing in).
inline bool dressIslands(LocalService& service) {
    const QStringList phones{u"13800138000"_s, u"13800138001"_s, u"13800138002"_s,
                             u"13800138003"_s, u"13800138004"_s, u"13800138005"_s};
    int next = 0;
    const auto nextCostume = [&next] {
        const auto& preset = costume::COSTUME_PRESETS[std::size_t(next++ % costume::COSTUME_PRESET_COUNT)];
        return costume::encodeCostume(costume::presetCostume(preset));
    };
    bool ok = true;
    for (const QString& phone : phones) {
        const QString token = service.signIn(phone);
        const QJsonArray cards =
            service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, token).data().toArray();
        for (const QJsonValue& card : cards) {
            const QString spaceNo = card.toObject().value(u"spaceNo"_s).toString();
            const QString base = u"/api/spaces/"_s + spaceNo;
            ok = ok &&
                 service.call("PUT", base + u"/me"_s, {{u"avatar"_s, nextCostume()}}, token).status == 200;
            if (phone == phones.first())
                ok = ok &&
                     service.call("PUT", base + u"/agent"_s, {{u"avatar"_s, nextCostume()}}, token).status ==
                         200;
        }
    }
    return ok;
}

// The client as the application composes it (ClientWorld: the session, the messaging and island
// modules) signed in as `phone` on `service`, with the interface parts; publish() hands the modules'
// singletons to a QML engine. Signing in loads the island list; a test that wants a call to fail or
// the demo world changed from the first load on does so on the service before.
struct ClientScreens : InterfaceParts {
    ClientScreens(LocalService& service, const QString& phone, core::Clock& clock = core::Clock::system(),
                  ClientWorldOptions options = {})
        : service(service)
        , client(service, translate(), clock, std::move(options))
        // As the interface root does: the launch settings follow the signed-in user.
        , launchSync(client.session->makeLaunchSync()) {
        if (!client.signIn(phone))
            error = client.error;
        token = client.token;
        user = client.user;
    }

    bool ok() const { return error.isEmpty(); }

    void publish(QQmlEngine& engine) {
        provideTo(engine);
        client.provideTo(engine);
    }

    messaging::ConversationsStore& list() { return client.messaging->conversations(); }
    messaging::ConversationListModel& model() { return client.messaging->listModel(); }
    messaging::ChatDraftStore& drafts() { return client.messaging->drafts(); }
    frame::navigation::Router& router() { return client.router; }

    // The next call to `path` fails with a server error.
    bool failNext(const QString& path) { return failCalls(service, path, 1); }

    // The signed-in user's first island card, as the service lists it.
    QJsonObject firstSpace() {
        const QJsonArray cards =
            service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, token).data().toArray();
        return cards.isEmpty() ? QJsonObject() : cards.first().toObject();
    }

    QList<core::TrackedEvent> named(QLatin1String event) const { return client.named(event); }

    LocalService& service;
    ClientWorld client;
    std::unique_ptr<core::LaunchSync> launchSync;
    QString error; // why signing in failed; "" when it did not
    QString token, user;
};

// `Stores` (with the interface parts and a publish(engine)) with an offscreen view showing them.
template <typename Stores> struct ScreenWorldOf : Stores {
    template <typename... Args>
    explicit ScreenWorldOf(Args&&... args)
        : Stores(std::forward<Args>(args)...) {
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        this->publish(*view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(560, 820);
    }

    bool show(const QString& url) {
        view.setSource(QUrl(url));
        if (view.status() != QQuickView::Ready) {
            for (const QQmlError& e : view.errors())
                qWarning("%s", qPrintable(e.toString()));
            return false;
        }
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }

    // The screen goes before the stores it shows do (its controllers hold on to them).
    void clear() { view.setSource(QUrl()); }

    // Key presses into the focused item, as a user types (Latin-1 text only).
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
        QTest::qWait(10);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&view, key, modifiers);
        QTest::qWait(10);
    }

    // Clicks the centre of a visible item; false when there is none. The window lays out first, so
    // the click lands where the item is drawn, not where it stood before the last change.
    bool click(QQuickItem* target) {
        QQuickTest::qWaitForPolish(&view);
        if (!target || !target->isVisible())
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    // Saves <build>/screenshots/<name>-light.png and -dark.png.
    bool screenshots(const QString& name) {
        bool ok = QDir().mkpath(kiwa::testing::paths::screenshotDir());
        for (const bool dark : {false, true}) {
            this->theme->setColorMode(dark ? u"dark"_s : u"light"_s);
            QTest::qWait(120);
            const QImage image = view.grabWindow();
            ok = ok && !image.isNull() &&
                 image.save(kiwa::testing::paths::screenshotDir() + u"/"_s + name +
                            (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
        }
        this->theme->setColorMode(u"light"_s);
        return ok;
    }

    QQuickView view;
};

using ScreenWorld = ScreenWorldOf<ClientScreens>;

} // namespace kiwa::testing
