/*
 * Refreshes the sticker catalogue each time the session turns signed in. apply() runs on every
 * auth status change and once at construction, so a session that is already signed in is also
 * refreshed.
 */
#include "messaging/stickers/meme_catalog_sync.h"

#include "core/auth/auth_store.h"
#include "core/fire_and_forget.h"
#include "messaging/stickers/meme_catalog_store.h"

namespace kiwa::messaging {

MemeCatalogSync::MemeCatalogSync(core::AuthStore& auth, MemeCatalogStore& catalog, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_catalog(catalog) {
    setObjectName(QStringLiteral("useMemeCatalogSync"));
    connect(&auth, &core::AuthStore::statusChanged, this, &MemeCatalogSync::apply);
    apply();
}

void MemeCatalogSync::apply() {
    const bool authed = m_auth.status() == core::AUTH_STATUS_AUTHED;
    // Only a change from not signed in to signed in counts; signing out resets m_authed, so the
    // next sign-in refreshes again.
    const bool signedIn = authed && !m_authed;
    m_authed = authed;
    if (signedIn)
        core::fireAndForget(m_catalog.refresh(), QStringLiteral("sticker catalogue after sign-in"));
}

} // namespace kiwa::messaging
