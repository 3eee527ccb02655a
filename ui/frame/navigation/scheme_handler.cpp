#include "scheme_handler.h"

namespace kiwa::frame::navigation {

QStringList kiwaLinksIn(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("kiwa://"), Qt::CaseInsensitive))
            links.append(argument);
    return links;
}

} // namespace kiwa::frame::navigation
