/*
 * Checks each URL against the capability's scope before the platform opens it, and logs only the
 * scheme of a refused link.
 */
#include "link_opener.h"

#include "platform/platform.h"

#include <QLoggingCategory>

namespace kiwa::shell {

Q_LOGGING_CATEGORY(lcLinks, "kiwa.shell.links")

bool LinkOpener::open(const QUrl& url) const {
    if (!m_capability.allowsUrl(url)) {
        qCWarning(lcLinks) << "refused to open a link outside the allowed scope, scheme:" << url.scheme();
        return false;
    }
    return m_platform.openUrl(url);
}

} // namespace kiwa::shell
