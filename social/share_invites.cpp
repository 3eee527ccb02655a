/*
 * Holds the user's own share token and the invite card shown for someone else's token. Loading,
 * resetting and presenting run as coroutines started through fireAndForget. Each one checks a
 * QPointer after its await, since the object may be gone by then. Copying, sharing and saving use
 * the loaded token and emit a notice when there is none. m_presentGeneration is bumped by each
 * present, dismiss and invalidate, so only the newest resolve's reply can set topCard.
 */
#include "share_invites.h"

#include "core/analytics.h"
#include "core/analytics_events.h"
#include "core/fire_and_forget.h"
#include "core/profile/profile_store.h"
#include "friend_rules.h"
#include "qr_picture.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace kiwa::social {

ShareInvites::ShareInvites(ShareInvitesDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // Profile changes are forwarded as meChanged, so the me property is read again.
    if (m_deps.profile)
        connect(m_deps.profile, &core::ProfileStore::profileChanged, this, &ShareInvites::meChanged);
}

QVariantMap ShareInvites::me() const {
    // Without a profile store, each of the four fields is an empty string, because an invalid
    // QVariant converts to "".
    const QVariantMap profile = m_deps.profile ? m_deps.profile->profileMap() : QVariantMap();
    return {{QStringLiteral("nickname"), profile.value(QStringLiteral("nickname")).toString()},
            {QStringLiteral("kiwaNo"), profile.value(QStringLiteral("kiwaNo")).toString()},
            {QStringLiteral("avatar"), profile.value(QStringLiteral("avatar")).toString()},
            {QStringLiteral("userNo"), profile.value(QStringLiteral("userNo")).toString()}};
}

QVariantMap ShareInvites::shareToken() const {
    if (!m_token)
        return {};
    return {{QStringLiteral("token"), m_token->token},
            {QStringLiteral("link"), m_token->link},
            {QStringLiteral("command"), m_token->command}};
}

void ShareInvites::loadShareToken() {
    // Failed leaves no token and is not Loading, so calling again after a failure retries the
    // request.
    if (m_token || m_shareState == ShareState::Loading)
        return;
    core::fireAndForget(runLoadShareToken(), QStringLiteral("share token"));
}

QCoro::Task<bool> ShareInvites::runLoadShareToken() {
    QPointer<ShareInvites> self(this);
    // Loading is published before the request, so the interface can show progress while it waits.
    m_shareState = ShareState::Loading;
    Q_EMIT shareTokenChanged();
    auto task = core::callFriendShareToken(*m_deps.http);
    const auto loaded = co_await task;
    if (!self)
        co_return false;
    if (loaded.ok())
        m_token = *loaded;
    m_shareState = loaded.ok() ? ShareState::Ready : ShareState::Failed;
    Q_EMIT shareTokenChanged();
    co_return loaded.ok();
}

void ShareInvites::resetShareToken() {
    core::fireAndForget(runResetShareToken(), QStringLiteral("share token reset"));
}

// The state is not set to Loading here. On failure, the old token and state stay and only a notice
// is emitted. On success, the new token replaces the old one and the state becomes Ready.
QCoro::Task<bool> ShareInvites::runResetShareToken() {
    QPointer<ShareInvites> self(this);
    auto task = core::callFriendShareTokenReset(*m_deps.http);
    const auto reset = co_await task;
    if (!self)
        co_return false;
    if (!reset.ok()) {
        Q_EMIT notice(m_deps.translate(QStringLiteral("common.loadFailed"), {}));
        co_return false;
    }
    m_token = *reset;
    m_shareState = ShareState::Ready;
    Q_EMIT shareTokenChanged();
    Q_EMIT notice(m_deps.translate(QStringLiteral("myQr.resetDone"), {}));
    co_return true;
}

// Callers only need to return on nullopt, because the notice has already been emitted. In the
// command, the link is replaced by the attributed link, or the attributed link is appended after a
// space.
std::optional<QString> ShareInvites::inviteText(const QString& form) {
    if (!m_token) {
        Q_EMIT notice(m_deps.translate(QStringLiteral("common.loadFailed"), {}));
        return std::nullopt;
    }
    return inviteMessage(m_token->command, m_token->link, appendShareAttribution(m_token->link, form));
}

void ShareInvites::copyInvite(const QString& form, const QString& source) {
    const std::optional<QString> text = inviteText(form);
    if (!text)
        return;
    // With no clipboard function, the share is still reported as copied and the notice still
    // shows.
    if (m_deps.copyText)
        m_deps.copyText(*text);
    reportShare(form, source, QStringLiteral("copied"));
    Q_EMIT notice(m_deps.translate(QStringLiteral("addFriends.commandCopied"), {}));
}

void ShareInvites::shareInvite(const QString& form, const QString& source) {
    const std::optional<QString> text = inviteText(form);
    if (!text)
        return;
    const QString subject = m_deps.translate(QStringLiteral("addFriends.cardTitleNoName"), {});
    // A missing mail function, or one returning false, falls back to copyInvite. Each call
    // therefore reports exactly one outcome, "shared" or "copied".
    if (m_deps.sendByMail && m_deps.sendByMail(subject, *text)) {
        reportShare(form, source, QStringLiteral("shared"));
        return;
    }
    copyInvite(form, source);
}

void ShareInvites::reportShare(const QString& form, const QString& source, const QString& outcome) {
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_SHARE_CLICK),
                                    {{QStringLiteral("form"), form},
                                     {QStringLiteral("source"), source},
                                     {QStringLiteral("outcome"), outcome}});
}

void ShareInvites::presentToken(const QString& token, const QString& channel, const QString& share) {
    core::fireAndForget(runPresentToken(token, channel, share), QStringLiteral("invite card"));
}

QCoro::Task<core::Result<core::FriendResolveOutcome>> ShareInvites::resolve(QString token) {
    auto task = core::callFriendTokenResolve(*m_deps.http, token);
    co_return co_await task;
}

QCoro::Task<void> ShareInvites::runPresentToken(QString token, QString channel, QString share) {
    QPointer<ShareInvites> self(this);
    token = token.trimmed();
    if (channel.isEmpty())
        channel = QString(core::FRIEND_CHANNEL_LINK);
    // Only a pasted command is held back by a dismissal; the same token opened as a link or a QR
    // code resolves again.
    if (token.isEmpty() || (channel == core::FRIEND_CHANNEL_COMMAND && m_dismissed.contains(token)))
        co_return;
    // For example, presenting A takes generation 1 and presenting B takes 2. When A's reply
    // arrives, 1 ≠ 2, so it is dropped and cannot overwrite B's card.
    const int generation = ++m_presentGeneration;
    auto task = resolve(token);
    const auto resolved = co_await task;
    if (!self || generation != m_presentGeneration)
        co_return;
    // A failed resolve is shown as an invalid card; the user's own token shows no card at all.
    const QString type = resolved.ok() ? resolved->resultType : QString(core::FRIEND_TOKEN_INVALID);
    if (type == core::FRIEND_TOKEN_SELF)
        co_return;
    QVariantMap card{{QStringLiteral("token"), token},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("share"), share},
                     {QStringLiteral("resultType"), type},
                     {QStringLiteral("invalid"), type == core::FRIEND_TOKEN_INVALID || !resolved->card}};
    if (resolved.ok() && resolved->card) {
        card.insert(QStringLiteral("userNo"), resolved->card->userNo);
        card.insert(QStringLiteral("nickname"), resolved->card->nickname);
        card.insert(QStringLiteral("kiwaNo"), resolved->card->kiwaNo.value_or(QString()));
        card.insert(QStringLiteral("avatar"), resolved->card->avatar.value_or(QString()));
    }
    if (resolved.ok() && resolved->relation)
        card.insert(QStringLiteral("conversationId"), resolved->relation->conversationId.value_or(QString()));
    // Presenting a token again clears its dismissal, so a later paste of it shows too.
    m_dismissed.remove(token);
    m_topCard = card;
    Q_EMIT topCardChanged();
}

void ShareInvites::dismissTopCard() {
    const QString token = m_topCard.value(QStringLiteral("token")).toString();
    if (!token.isEmpty())
        m_dismissed.insert(token);
    // The bump drops any resolve still in flight, so the dismissed card cannot come back when its
    // reply arrives.
    ++m_presentGeneration;
    m_topCard.clear();
    Q_EMIT topCardChanged();
}

QString ShareInvites::saveQrPicture(const QString& folder) {
    constexpr int SAVED_SIZE_PX = 720;
    const QImage code = m_token ? renderInviteQr(m_token->link, SAVED_SIZE_PX, 40) : QImage();
    QDir dir(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : folder);
    // mkpath(".") creates the folder itself when it is missing. A null image (no token, or a link
    // that cannot be encoded) ends here with the same notice.
    if (code.isNull() || !dir.mkpath(QStringLiteral("."))) {
        Q_EMIT notice(m_deps.translate(QStringLiteral("myQr.saveFailed"), {}));
        return {};
    }
    QString path = dir.filePath(QStringLiteral("kiwa-qr-code.png"));
    // Names go kiwa-qr-code.png, then "kiwa-qr-code (2).png", "(3)" and so on, taking the first
    // that does not exist.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("kiwa-qr-code (%1).png").arg(n));
    if (!code.save(path, "PNG")) {
        Q_EMIT notice(m_deps.translate(QStringLiteral("myQr.saveFailed"), {}));
        return {};
    }
    Q_EMIT notice(m_deps.translate(QStringLiteral("myQr.saved"),
                                   {{QStringLiteral("path"), QDir::toNativeSeparators(path)}}));
    return path;
}

void ShareInvites::invalidate() {
    m_token.reset();
    // Idle lets the next loadShareToken fetch a fresh token. The generation bump drops any resolve
    // in flight. m_dismissed is kept.
    m_shareState = ShareState::Idle;
    ++m_presentGeneration;
    m_topCard.clear();
    Q_EMIT shareTokenChanged();
    Q_EMIT topCardChanged();
}

} // namespace kiwa::social
