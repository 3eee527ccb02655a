#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <span>

namespace kiwa::shell {

// One file packed into the executable: brotli-compressed bytes under an absolute path key.
struct EmbeddedEntry {
    const char* key;
    const unsigned char* data;
    std::size_t size;
    std::size_t rawSize;
};

// The table generated at build time (see shell/embed).
std::span<const EmbeddedEntry> builtInEmbeddedTable();

// Lookup and decompression over a table of embedded files.
class EmbeddedFiles {
public:
    explicit EmbeddedFiles(std::span<const EmbeddedEntry> table = {});

    // The key a request path is served from, by the five rules: empty → "index.html"; strip the
    // leading and trailing "/"; as given; + ".html"; + "/index.html"; finally "index.html".
    // Empty when not even "index.html" exists.
    std::optional<QString> resolve(const QString& requestPath) const;

    // The decompressed bytes of the resolved entry, or nothing when it cannot be found or decoded.
    std::optional<QByteArray> read(const QString& requestPath) const;

    // Bytes of an exact key (leading "/" optional), without the fallbacks.
    std::optional<QByteArray> readExact(const QString& key) const;

    qsizetype size() const { return m_entries.size(); }
    QStringList keys() const { return m_entries.keys(); }
    bool contains(const QString& key) const;

private:
    QHash<QString, const EmbeddedEntry*> m_entries; // keys without the leading "/"
};

std::optional<QByteArray> brotliDecompress(const unsigned char* data, std::size_t size, std::size_t rawSize);

} // namespace kiwa::shell
