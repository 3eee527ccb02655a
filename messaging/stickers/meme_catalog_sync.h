#pragma once

// The root's sticker catalogue sync: each time the session becomes signed in, the catalogue is
// refreshed from the service once.

#include <QObject>
#include <QString>

namespace kiwa::core {
class AuthStore;
}

namespace kiwa::messaging {

class MemeCatalogStore;

class MemeCatalogSync : public QObject {
    Q_OBJECT
public:
    MemeCatalogSync(core::AuthStore& auth, MemeCatalogStore& catalog, QObject* parent = nullptr);

private:
    void apply();
    core::AuthStore& m_auth;
    MemeCatalogStore& m_catalog;
    bool m_authed = false;
};

} // namespace kiwa::messaging
