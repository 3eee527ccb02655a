/*
 * Serves files from a table of brotli-compressed entries keyed by path. The constructor indexes
 * entries by key without leading slashes, keeping pointers into the table, which therefore must
 * outlive the object; resolve maps a request path to a key, and readExact decompresses the entry
 * again on every read.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

namespace kiwa::shell {

namespace {
QString withoutLeadingSlash(QString key) {
    while (key.startsWith(QLatin1Char('/'))) {
        key.remove(0, 1);
    }
    return key;
}
} // namespace

EmbeddedFiles::EmbeddedFiles(std::span<const EmbeddedEntry> table) {
    for (const auto& entry : table) {
        if (entry.key != nullptr) {
            // Entries without a key are skipped; when a key repeats, the later entry replaces the
            // earlier one.
            m_entries.insert(withoutLeadingSlash(QString::fromUtf8(entry.key)), &entry);
        }
    }
}

bool EmbeddedFiles::contains(const QString& key) const {
    return m_entries.contains(withoutLeadingSlash(key));
}

std::optional<QString> EmbeddedFiles::resolve(const QString& requestPath) const {
    QString path = withoutLeadingSlash(requestPath);
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    if (path.isEmpty()) {
        path = QStringLiteral("index.html");
    }
    // Example: "/chat/" tries chat, chat.html, chat/index.html and then index.html, so any unknown
    // path falls back to the entry page when it exists.
    const QString candidates[] = {path, path + QStringLiteral(".html"), path + QStringLiteral("/index.html"),
                                  QStringLiteral("index.html")};
    for (const auto& candidate : candidates) {
        if (m_entries.contains(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> EmbeddedFiles::read(const QString& requestPath) const {
    const auto key = resolve(requestPath);
    return key ? readExact(*key) : std::nullopt;
}

std::optional<QByteArray> EmbeddedFiles::readExact(const QString& key) const {
    const auto* entry = m_entries.value(withoutLeadingSlash(key), nullptr);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return brotliDecompress(entry->data, entry->size, entry->rawSize);
}

std::optional<QByteArray> brotliDecompress(const unsigned char* data, std::size_t size, std::size_t rawSize) {
    QByteArray out(static_cast<qsizetype>(rawSize), Qt::Uninitialized);
    std::size_t outSize = rawSize;
    const auto status =
        BrotliDecoderDecompress(size, data, &outSize, reinterpret_cast<uint8_t*>(out.data()));
    // The buffer holds exactly rawSize bytes; a stream that does not decode to exactly that length
    // is rejected.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || outSize != rawSize) {
        return std::nullopt;
    }
    return out;
}

} // namespace kiwa::shell
