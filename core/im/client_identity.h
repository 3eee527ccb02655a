#pragma once

// What identifies the messages this install sends: client message ids, the install id and the
// endpoint registration built on it.

#include "records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>

namespace kiwa::core {

class ImApi;
class KvStore;

inline constexpr QLatin1String INSTALL_ID_STORAGE_KEY{"kiwa.im.installId"};
inline constexpr QLatin1String INSTALL_ID_PREFIX{"app-"};
// The platform version the desktop reports; the fingerprint ends in it.
inline constexpr QLatin1String DESKTOP_PLATFORM_VERSION{"0.0.0"};

// A random version-4 UUID in lower-case hex ("xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx") from the
// operating system's cryptographic random source.
QString newClientMessageId();
// The same layout from 16 given bytes (the version and variant bits are forced).
QString formatClientMessageId(const std::array<quint8, 16>& bytes);

// The stored install id, or a new "app-<client message id>" stored first. Storage failures fail.
Result<QString> getOrCreateInstallId(KvStore& storage);

// clientType "WEB", the install id, deviceFingerprint "web-" + the platform version.
EndpointDeviceInfo endpointDeviceInfo(const QString& installId,
                                      const QString& platformVersion = QString(DESKTOP_PLATFORM_VERSION));

// Gets or creates the install id and registers the endpoint; resolves to the endpoint id used as the
// sender, reader and operator endpoint of this install.
QCoro::Task<Result<QString>> registerEndpoint(ImApi& api, KvStore& storage);

} // namespace kiwa::core
