#pragma once

#include "capability.h"

namespace kiwa::shell {

class Platform;

// Opens links in the user's applications, only within the capability's URL scope.
class LinkOpener {
public:
    LinkOpener(const Capability& capability, Platform& platform) : m_capability(capability), m_platform(platform) {}

    // False (and a log line) when the URL is outside the scope or the system refused it.
    bool open(const QUrl& url) const;

private:
    const Capability& m_capability;
    Platform& m_platform;
};

} // namespace kiwa::shell
