#pragma once

// Saving an island costume: the agent's ("ai") or the user's own look inside the island ("me"). The
// service is asked first; only once it has taken the value is it remembered locally (so it stays on
// screen while the island list still carries the old one) and kept as the editor's starting point.
// A refused or failed save leaves the local memory as it was. Dressing the conversations store's
// members and refreshing it is the caller's part, as is the profile picture (the profile store's).

#include "costume_editor_rules.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace kiwa::core {
class HttpClient;
struct ImParticipantItem;
} // namespace kiwa::core

namespace kiwa::costume {

class CostumeMemory;

// The avatar the island currently shows for the target, which a save is remembered over: the
// agent member's for "ai", the first user member's for "me".
std::optional<QString> costumeBaseFor(const QList<core::ImParticipantItem>& members, CostumeTarget target);

// `target` is Ai or Me (Profile is refused with a validation error without calling the service).
QCoro::Task<core::Result<void>> saveIslandCostume(core::HttpClient& http, QPointer<CostumeMemory> memory,
                                                  QString spaceNo, CostumeTarget target, QString value,
                                                  std::optional<QString> base);

} // namespace kiwa::costume
