#pragma once

#include "gui_poster.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kiwa::shell {

inline constexpr std::chrono::milliseconds TRAY_BLINK_INTERVAL{500};

// How a blink thread waits between images; tests substitute a controllable one.
using BlinkSleeper = std::function<void(std::chrono::milliseconds)>;

// The tray icon's blink while unread messages wait unseen. One per process on tray desktops,
// shared by the commands and the blink thread. `blinking` is the only synchronisation: an atomic
// swap makes sure at most one blink thread runs; a plain store stops it.
struct TrayAlertState {
    std::function<void(const QImage&)> setTrayImage; // runs on the GUI thread
    QImage normal_icon;
    QImage alert_icon;
    std::shared_ptr<std::atomic<bool>> blinking = std::make_shared<std::atomic<bool>>(false);
    BlinkSleeper sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    std::function<void()> onBlinkThreadStarted; // observation point for tests
};

using TrayAlertStatePtr = std::shared_ptr<TrayAlertState>;

// Posts the alert or the normal image to the GUI thread. Nothing happens when the state is gone by
// the time the task runs.
void set_tray_icon_on_main(const GuiPosterPtr& app, const std::weak_ptr<TrayAlertState>& state, bool on);

// true: start the blink (alert image first, alternating every 500 ms) unless one runs;
// false: stop it and restore the normal image at once.
void set_tray_alert(const GuiPosterPtr& app, const TrayAlertStatePtr& state, bool alert);

} // namespace kiwa::shell
