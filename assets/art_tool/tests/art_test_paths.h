#pragma once

#include <QString>

namespace kiwa::art::paths {

QString tool();        // the kiwa_art program
QString sources();     // assets/art: the shared palette and the families' sprite texts
QString drawn();       // <build>/assets/art: the pictures, bounds tables and contact sheets
QString screenshots(); // <build>/screenshots

} // namespace kiwa::art::paths
