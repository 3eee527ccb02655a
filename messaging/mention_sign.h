#pragma once

#include <QChar>

namespace kiwa::messaging {

// The characters that start a mention: the ASCII at sign and its full-width form.
inline bool isAtSign(QChar c) {
    return c == u'@' || c == QChar(0xFF20);
}

} // namespace kiwa::messaging
