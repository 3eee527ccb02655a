#pragma once

#include "app_context.h"

namespace kiwa::shell {

// The self-update service: holds its endpoint and public key. Checking, verifying and installing
// are driven by the interface's update check.
class Updater {
public:
    explicit Updater(UpdaterConfig config) : m_config(std::move(config)) {}
    const UpdaterConfig& config() const { return m_config; }
    bool configured() const { return !m_config.endpoint.isEmpty() && !m_config.publicKey.isEmpty(); }

private:
    UpdaterConfig m_config;
};

} // namespace kiwa::shell
