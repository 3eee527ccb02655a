#pragma once

// "Contact us" over one client session: the feedback service, the store of threads and the unread
// total, the thread on screen, the composer, and the realtime notifier (mounted once, here): realtime
// messages and resynchronisations reach the store and the thread; a grown unread count anywhere but
// the thread on screen shows the reply toast, which opens that thread (or the list). The interface
// builds one and provides its objects to each QML engine.

#include "core/text_lookup.h"

#include <QObject>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class FeedbackApi;
class Navigator;
} // namespace kiwa::core

namespace kiwa::components {
class ToastStore;
}

namespace kiwa::social {

class FeedbackComposer;
class FeedbackStore;
class FeedbackThreadView;
struct UnreadIncrease;

struct FeedbackModuleDeps {
    core::ClientSession* session = nullptr;
    core::Clock* clock = nullptr;
    core::Navigator* navigator = nullptr;    // outlives the module
    components::ToastStore* toast = nullptr; // the app's toast (may be null: no reply toast)
    core::TextLookup translate;
};

class FeedbackModule : public QObject {
    Q_OBJECT
public:
    explicit FeedbackModule(FeedbackModuleDeps deps, QObject* parent = nullptr);
    ~FeedbackModule() override;

    // Hands the QML singletons of Kiwa.Feedback their objects for this engine.
    void provideTo(QQmlEngine& engine);

    FeedbackStore& store() { return *m_store; }
    FeedbackThreadView& thread() { return *m_thread; }
    FeedbackComposer& composer() { return *m_composer; }
    core::FeedbackApi& api() { return *m_api; }

private:
    void onAuthChanged();
    void onUnreadGrew(const QList<UnreadIncrease>& increases);
    QString threadOnScreen() const;

    FeedbackModuleDeps m_deps;
    std::unique_ptr<core::FeedbackApi> m_api;
    std::unique_ptr<FeedbackStore> m_store;
    std::unique_ptr<FeedbackThreadView> m_thread;
    std::unique_ptr<FeedbackComposer> m_composer;
    std::function<void()> m_unsubscribeEvents, m_unsubscribeResync;
};

} // namespace kiwa::social
