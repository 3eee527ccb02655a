/*
 * Turns a route pattern and its parameters into a path with a query string.
 */
#include "navigation.h"

#include "base_query.h"

namespace kiwa::core {

QString NavigationRequest::href() const {
    QString path = pathname;
    QString query;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QString slot = QLatin1Char('[') + it.key() + QLatin1Char(']');
        const QString value = encodeURIComponent(it.value().toString());
        // replace fills every "[key]" slot. Parameters with no slot join the query, "?" first and
        // then "&". For example, "/chat/[id]" with id=c1 and tab=info gives "/chat/c1?tab=info".
        if (path.contains(slot)) {
            path.replace(slot, value);
            continue;
        }
        query += (query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) + encodeURIComponent(it.key()) +
                 QLatin1Char('=') + value;
    }
    return path + query;
}

} // namespace kiwa::core
