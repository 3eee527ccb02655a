#pragma once

// The user's own invite and the invites other people send: the share token (loaded once, reset on
// request) and what sending it to a friend does, and the invite card the hub presents when the user
// arrives through a link or a scanned code. A dismissed invite is not shown again when it comes back
// from pasted text; opened as a link it is.

#include "core/friend/friend_api.h"
#include "core/result.h"
#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <functional>

namespace kiwa::core {
class Analytics;
class HttpClient;
class ProfileStore;
} // namespace kiwa::core

namespace kiwa::social {

struct ShareInvitesDeps {
    core::HttpClient* http = nullptr;
    core::Analytics* analytics = nullptr;  // may be null
    core::ProfileStore* profile = nullptr; // the user's own card (may be null)
    core::TextLookup translate;
    // Puts text on the clipboard.
    std::function<void(const QString&)> copyText;
    // Hands an invite to the desktop's mail program; false when there is none.
    std::function<bool(const QString& subject, const QString& body)> sendByMail;
};

class ShareInvites : public QObject {
    Q_OBJECT
    Q_PROPERTY(ShareState shareState READ shareState NOTIFY shareTokenChanged)
    // token, link, command; empty until loaded.
    Q_PROPERTY(QVariantMap shareToken READ shareToken NOTIFY shareTokenChanged)
    // The invite to present on the hub: token, channel, share, resultType, invalid, and the person's
    // userNo, nickname, kiwaNo, avatar, conversationId; empty when there is none.
    Q_PROPERTY(QVariantMap topCard READ topCard NOTIFY topCardChanged)
    // The user's own card: nickname, kiwaNo ("" while being assigned), avatar.
    Q_PROPERTY(QVariantMap me READ me NOTIFY meChanged)
public:
    enum class ShareState { Idle, Loading, Ready, Failed };
    Q_ENUM(ShareState)

    explicit ShareInvites(ShareInvitesDeps deps, QObject* parent = nullptr);

    ShareState shareState() const { return m_shareState; }
    QVariantMap shareToken() const;
    QVariantMap topCard() const { return m_topCard; }
    QVariantMap me() const;
    // The user's own token ("" until loaded): a scanned code carrying it is the user's own.
    QString ownToken() const { return m_token ? m_token->token : QString(); }

    // Loads the token unless it is loaded already.
    Q_INVOKABLE void loadShareToken();
    Q_INVOKABLE void resetShareToken();
    // The invite text with the `form` attribution, on the clipboard.
    Q_INVOKABLE void copyInvite(const QString& form, const QString& source);
    // Sends the invite by the desktop's mail program; copies it when there is none.
    Q_INVOKABLE void shareInvite(const QString& form, const QString& source);
    // An invite met through a link ("LINK", the default), a pasted text ("COMMAND") or a code ("QR").
    Q_INVOKABLE void presentToken(const QString& token, const QString& channel, const QString& share);
    Q_INVOKABLE void dismissTopCard();
    // The invite's QR code as a PNG in `folder` (the user's pictures folder when empty), under a name
    // that replaces no file; the path, or "" when there is no token yet or the file cannot be written.
    Q_INVOKABLE QString saveQrPicture(const QString& folder = QString());
    // Signed out: the token and the card go (the dismissed invites stay for the process).
    void invalidate();

    QCoro::Task<bool> runLoadShareToken();
    QCoro::Task<bool> runResetShareToken();
    QCoro::Task<void> runPresentToken(QString token, QString channel, QString share);
    QCoro::Task<core::Result<core::FriendResolveOutcome>> resolve(QString token);

Q_SIGNALS:
    void shareTokenChanged();
    void topCardChanged();
    void meChanged();
    void notice(const QString& text);

private:
    std::optional<QString> inviteText(const QString& form);
    void reportShare(const QString& form, const QString& source, const QString& outcome);

    ShareInvitesDeps m_deps;
    ShareState m_shareState = ShareState::Idle;
    std::optional<core::ShareTokenView> m_token;
    QVariantMap m_topCard;
    QSet<QString> m_dismissed;
    int m_presentGeneration = 0;
};

} // namespace kiwa::social
