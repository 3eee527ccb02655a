/*
 * Decides whether a URL may be opened by matching its fully encoded text, case-insensitively and
 * in whole, against each link scope pattern; an invalid URL or an empty scope allows nothing.
 */
#include "capability.h"

#include <QRegularExpression>

namespace kiwa::shell {

bool Capability::allowsUrl(const QUrl& url) const {
    if (!url.isValid()) {
        return false;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    for (const auto& pattern : urlScope) {
        // "*" matches any run of characters, "/" included (unlike a file-name glob).
        QString re = QRegularExpression::escape(pattern);
        re.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
        const QRegularExpression matcher(QRegularExpression::anchoredPattern(re),
                                         QRegularExpression::CaseInsensitiveOption);
        if (matcher.match(text).hasMatch()) {
            return true;
        }
    }
    return false;
}

} // namespace kiwa::shell
