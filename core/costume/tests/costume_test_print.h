#pragma once

// Readable failure messages for the texts and entries the costume tests compare.

#include "costume_memory.h"

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kiwa::costume {
inline void PrintTo(const CostumeEntry& entry, std::ostream* out) {
    *out << "{v: \"" << entry.v.toStdString()
         << "\", base: " << (entry.base ? '"' + entry.base->toStdString() + '"' : std::string("none")) << '}';
}
} // namespace kiwa::costume
