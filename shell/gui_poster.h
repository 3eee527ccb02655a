#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

namespace kiwa::shell {

// Lets short-lived worker threads post work to the GUI thread without outliving its target: the
// owner detaches the poster before the target goes away, after which posts are dropped.
class GuiPoster {
public:
    explicit GuiPoster(QObject* target) : m_target(target) {}

    void post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        if (m_target) {
            QMetaObject::invokeMethod(m_target.data(), std::move(task), Qt::QueuedConnection);
        }
    }

    void detach() {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    QPointer<QObject> m_target;
};

using GuiPosterPtr = std::shared_ptr<GuiPoster>;

} // namespace kiwa::shell
