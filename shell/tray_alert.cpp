#include "tray_alert.h"

#include <QtGlobal>

#include <system_error>
#include <thread>

namespace kiwa::shell {

void set_tray_icon_on_main(const GuiPosterPtr& app, const std::weak_ptr<TrayAlertState>& state, bool on) {
    if (!app) {
        return;
    }
    app->post([state, on] {
        const auto alive = state.lock();
        if (!alive || !alive->setTrayImage) {
            return;
        }
        alive->setTrayImage(on ? alive->alert_icon : alive->normal_icon);
    });
}

void set_tray_alert(const GuiPosterPtr& app, const TrayAlertStatePtr& state, bool alert) {
    if (!state) {
        return;
    }
    if (!alert) {
        state->blinking->store(false);
        set_tray_icon_on_main(app, state, false);
        return;
    }
    if (state->blinking->exchange(true)) {
        return; // a blink thread already runs
    }
    if (state->onBlinkThreadStarted) {
        state->onBlinkThreadStarted();
    }
    // The thread keeps its own reference to the flag and only a weak one to the state, so it ends
    // on its own whatever happens to the state.
    auto blinking = state->blinking;
    const std::weak_ptr<TrayAlertState> weak = state;
    const BlinkSleeper sleep = state->sleep;
    try {
        std::thread([app, weak, blinking, sleep] {
            bool phase = true;
            while (blinking->load()) {
                set_tray_icon_on_main(app, weak, phase);
                sleep(TRAY_BLINK_INTERVAL);
                phase = !phase;
            }
            set_tray_icon_on_main(app, weak, false);
        }).detach();
    } catch (const std::system_error&) {
        qFatal("failed to spawn thread");
    }
}

} // namespace kiwa::shell
