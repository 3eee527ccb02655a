/*
 * Produces the identifiers this install sends with: random UUID-shaped client message ids, an
 * install id kept in the key-value store, and the endpoint registration built on that id. A new
 * install id is the prefix plus a fresh client message id.
 */
#include "client_identity.h"

#include "im/im_api.h"
#include "kv_store.h"

#include <QRandomGenerator>

namespace kiwa::core {

QString formatClientMessageId(const std::array<quint8, 16>& input) {
    std::array<quint8, 16> bytes = input;
    // Forces the version and variant bits. Byte 6 gets high nibble 4, so 0xff becomes 0x4f. Byte 8
    // gets high bits 10, so 0xff becomes 0xbf.
    bytes[6] = quint8((bytes[6] & 0x0f) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits, 36 characters
        // in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.append(QLatin1Char('-'));
        out.append(QLatin1Char(digits[bytes[i] >> 4]));
        out.append(QLatin1Char(digits[bytes[i] & 0x0f]));
    }
    return out;
}

QString newClientMessageId() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    std::array<quint8, 16> bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[i] = quint8(words[i / 4] >> (8 * (i % 4)));
    return formatClientMessageId(bytes);
}

Result<QString> getOrCreateInstallId(KvStore& storage) {
    const Result<std::optional<QString>> stored = storage.getItem(QString(INSTALL_ID_STORAGE_KEY));
    if (!stored.ok())
        return stored.error();
    // An empty stored value counts as missing and is replaced.
    if (stored.value() && !stored.value()->isEmpty())
        return *stored.value();
    const QString created = INSTALL_ID_PREFIX + newClientMessageId();
    // A new id is returned only after it was stored, so a failed write yields the error rather
    // than an id that would not be found again.
    const Result<void> written = storage.setItem(QString(INSTALL_ID_STORAGE_KEY), created);
    if (!written.ok())
        return written.error();
    return created;
}

EndpointDeviceInfo endpointDeviceInfo(const QString& installId, const QString& platformVersion) {
    EndpointDeviceInfo info;
    info.clientType = QStringLiteral("WEB");
    info.installId = installId;
    info.deviceFingerprint = QStringLiteral("web-") + platformVersion;
    return info;
}

QCoro::Task<Result<QString>> registerEndpoint(ImApi& api, KvStore& storage) {
    const Result<QString> installId = getOrCreateInstallId(storage);
    if (!installId.ok())
        co_return installId.error();
    const Result<ImEndpointUpsertResponse> endpoint =
        co_await api.upsertEndpoint(endpointDeviceInfo(*installId));
    if (!endpoint.ok())
        co_return endpoint.error();
    co_return endpoint->endpointId;
}

} // namespace kiwa::core
