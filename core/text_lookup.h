#pragma once

// How code below the interface asks for an interface text: the text of `key` in the interface's
// language with its "{name}" placeholders filled from `params`. The interface hands one in
// (components::textLookup()); tests hand in their own table or the key itself.

#include <QString>
#include <QVariantMap>
#include <functional>

namespace kiwa::core {

using TextLookup = std::function<QString(const QString& key, const QVariantMap& params)>;

} // namespace kiwa::core
