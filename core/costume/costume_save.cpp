/*
 * costumeBaseFor takes the avatar a save is remembered over from the island's member list.
 * saveIslandCostume awaits the service call for the target, and only after it succeeds does it
 * write to the memory, through a pointer that is checked for null first.
 */
#include "costume_save.h"

#include "costume_memory.h"
#include "records.h"
#include "space/space_api.h"

namespace kiwa::costume {

using namespace Qt::StringLiterals;

std::optional<QString> costumeBaseFor(const QList<core::ImParticipantItem>& members, CostumeTarget target) {
    const QString type = target == CostumeTarget::Ai ? u"AI_AGENT"_s : u"USER"_s;
    for (const core::ImParticipantItem& member : members) {
        // Me and Profile both look for "USER". The first matching member wins, so later members of
        // the same type are ignored.
        if (member.participantType == type)
            return member.avatar;
    }
    return std::nullopt;
}

QCoro::Task<core::Result<void>> saveIslandCostume(core::HttpClient& http, QPointer<CostumeMemory> memory,
                                                  QString spaceNo, CostumeTarget target, QString value,
                                                  std::optional<QString> base) {
    if (target == CostumeTarget::Profile)
        co_return core::Error::validation(u"the profile picture is saved through the profile store"_s,
                                          u"target"_s);
    // Two plain statements: GCC 12 mishandles the temporaries of co_await inside a conditional
    // expression (a failed answer's error was destroyed twice).
    core::Result<void> sent;
    if (target == CostumeTarget::Ai)
        sent = co_await core::callKiwaUpdateAgentProfile(http, spaceNo, std::nullopt, value);
    else
        sent = co_await core::callKiwaUpdateMyProfile(http, spaceNo, std::nullopt, value);
    // The memory may be destroyed while the call is awaited; the QPointer then reads as null, and
    // the result is returned without remembering anything.
    if (!sent.ok() || !memory)
        co_return sent;
    const QString targetName = costumeTargetName(target);
    memory->save(spaceNo, targetName, value, base);
    memory->saveCostumeEditorInitial(spaceNo, targetName, value);
    co_return sent;
}

} // namespace kiwa::costume
