#pragma once

// "kiwa://" links reach this application as command-line arguments: from the desktop entry that
// declares the x-scheme-handler/kiwa type (written by the shell), and from a second start through
// the single-instance channel.

#include <QString>
#include <QStringList>

namespace kiwa::frame::navigation {

// The "kiwa://" links among command-line arguments.
QStringList kiwaLinksIn(const QStringList& arguments);

} // namespace kiwa::frame::navigation
