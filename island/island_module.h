#pragma once

// The island feature over the messaging feature: the island tab's model, reading the session's
// status for its first load, and the wardrobe the costume editor saves through. The interface builds one and
// provides its objects to each QML engine.

#include "core/text_lookup.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class KvStore;
class Navigator;
} // namespace kiwa::core
namespace kiwa::messaging {
class MessagingModule;
}

namespace kiwa::island {

class CostumeWardrobe;
class SpaceScreenModel;

class IslandModule : public QObject {
    Q_OBJECT
public:
    // `navigator` (where the island tab leads) and `storage` (the costume memory's) outlive the module.
    IslandModule(core::ClientSession& session, messaging::MessagingModule& messaging,
                 core::Navigator& navigator, core::KvStore& storage, core::TextLookup translate,
                 QObject* parent = nullptr);
    ~IslandModule() override;

    // Hands the QML singletons of Kiwa.Island their objects for this engine.
    void provideTo(QQmlEngine& engine);

    SpaceScreenModel& spaceScreen() { return *m_spaceScreen; }
    CostumeWardrobe& wardrobe() { return *m_wardrobe; }

private:
    std::unique_ptr<SpaceScreenModel> m_spaceScreen;
    std::unique_ptr<CostumeWardrobe> m_wardrobe;
};

} // namespace kiwa::island
