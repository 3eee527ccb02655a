#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;
class QQmlEngine;
class QWindow;

namespace kiwa::frame {

// What the desktop host offers the interface. The interface never includes the host's headers:
// the bridge is reached through its invokable `invoke(command, args)` and its `shellEvent` signal,
// as a page reaches its host's command bridge. A null bridge means "not in the desktop shell".
// One message notification of the desktop's notification server; the next one of the same
// conversation replaces it.
struct MessageNotification {
    QString conversationId;
    QString conversationType; // "GROUP" or "DIRECT_AI"
    QString summary;          // who wrote (or the chat's name)
    QString body;             // what they wrote
    QImage image;             // the sender's picture; null shows the product icon
};

// What the shell's updater found: a newer signed release than the running one.
struct UpdateOffer {
    QString version;
    QString currentVersion;
    QString date;
    QString body; // release notes, may be empty
    QByteArray rawJson;
};

// The updater's answers; each callback runs once, on the interface's thread.
using UpdateCheckDone = std::function<void(std::optional<UpdateOffer> offer, const QString& error)>;
using UpdateInstallDone = std::function<void(const QString& error)>; // empty: installed

struct DesktopHost {
    QObject* bridge = nullptr;
    bool trayDesktop = true; // tray, blink, preview panel, shell toasts
    QWindow* mainWindow = nullptr;
    std::function<bool(const QUrl&)> openUrl; // the link opener (scope-checked by the host)
    std::function<bool()> restart;            // process restart
    // The shell's updater; empty outside the shell. A check answers with an offer, with nothing
    // (up to date) or with an error; installing answers with an empty text or the error's message.
    std::function<void(UpdateCheckDone)> checkForUpdate;
    std::function<void(UpdateInstallDone)> downloadAndInstall;
    // The shell's own version ("0.3.23"); empty when it cannot tell.
    std::function<std::optional<QString>()> shellVersion;
    // Bytes of an embedded file by its key ("/i18n/zh-CN.json"), nothing when absent.
    std::function<std::optional<QByteArray>(const QString&)> readEmbedded;
    // The unread signals on the desktop; any of them may be empty, and every call is best effort.
    std::function<void(int)> setBadgeCount;              // launcher or dock count; 0 clears it
    std::function<void(const QImage&)> setOverlayImage;  // main window's taskbar overlay; null clears it
    std::function<void()> requestAttention;              // flashes the main window's taskbar button
    std::function<bool()> notificationPermitted;         // the system's answer, without asking
    std::function<bool()> requestNotificationPermission; // asks the user; true when granted
    std::function<void(const QString& title, const QString& body)> showNotification; // system notification
    // Where notifications are turned on; an empty address when this desktop has no such page.
    std::function<QUrl()> notificationSettingsUrl;
    // The desktop's notification server: whether one runs now, one notification per conversation
    // (its click comes back as "tray://open-conversation"), and taking one away.
    std::function<bool()> messageNotificationsAvailable;
    std::function<void(const MessageNotification&)> showMessageNotification;
    std::function<void(const QString& conversationId)> closeMessageNotification;
    // The tray menu's items in the interface's language.
    std::function<void(const QString& open, const QString& quit)> setTrayMenuTexts;
};

// What the interface offers the host once installed.
struct InterfaceHandle {
    // Opens the pages that links lead to ("kiwa://…", share links): the start's own arguments and
    // whatever a second start hands over.
    std::function<void(const QStringList& links)> openLinks;
};

// The interface root the host loads into the main window.
QUrl interfaceRootUrl();

// Registers the composition root into the engine before the root is loaded.
InterfaceHandle installInterface(QQmlEngine& engine, const DesktopHost& host);

} // namespace kiwa::frame
