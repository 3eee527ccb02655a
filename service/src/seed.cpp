/*
 * Builds a fixed demo world in the database: six users, three islands with agents, backdated chat
 * histories, reminders, notebook pages, a friend request, friend suggestions, and wallet and
 * mission state. seedDemoWorld drives it all inside one transaction. For each island it creates
 * the space, lets the partners join, then posts history through HistoryWriter, which stamps every
 * message with a simulated time. Raw SQL then moves system notes to each island's first day and
 * sets read positions so chosen counts stay unread. A meta marker is written last inside the same
 * transaction, so later starts skip seeding.
 */
#include "seed.h"

#include "meme_api.h"

#include "mission_store.h"
#include "wallet_store.h"

#include "agent.h"
#include "common.h"
#include "database.h"
#include "friend_store.h"
#include "friend_suggestions.h"
#include "im_store.h"
#include "media.h"
#include "notebook_store.h"
#include "reminder_store.h"
#include "service_app.h"
#include "space_store.h"
#include "user_store.h"

namespace kiwa::service {

namespace {

// One seeded user. Every field is a static C string converted where it is used. userNo is the
// identifier the stores and lines below take, and kiwaNo is a separate number passed to
// createWithNumber.
struct Person {
    const char* userNo;
    const char* kiwaNo;
    const char* phone;
    const char* nickname;
    const char* avatar;
};
// Every kind of avatar value the client draws: Mika and Juno wear the two halves of one pair, Rin and
// Pip an outfit, Lumi a plain mascot, Tao a photo uploaded to this service (kSeedPhoto).
const Person kPeople[] = {
    {"10000001", "810001", "13800138000", "Mika", "preset:1-1"},
    {"10000002", "810002", "13800138001", "Juno", "preset:1-2"},
    {"10000003", "810003", "13800138002", "Rin",
     R"({"type":"octo","body":"c05","expression":"w08","glasses":"e05","hat":"h05","necklace":"a01"})"},
    {"10000004", "810004", "13800138003", "Tao", "kiwa-base:/oss/seed/avatar-tao.gif"},
    {"10000005", "810005", "13800138004", "Lumi", "preset:octopus-yellow"},
    {"10000006", "810006", "13800138005", "Pip",
     R"({"type":"octo","body":"c08","expression":"w02","hat":"h09","necklace":"a07","held":"t13"})"}};

// The island agents' outfits and a mascot.
const char* const kDezoCostume =
    R"({"type":"octo","body":"c01","expression":"w13","hat":"h19","held":"t01"})";
const char* const kInkyCostume =
    R"({"type":"octo","body":"c10","expression":"w01","mustache":"k02","hat":"h03","necklace":"a03","pet":"p12"})";
// What Mika wears on Rin's Reef instead of her profile picture.
const char* const kMikaReefCostume =
    R"({"type":"octo","body":"c06","expression":"w07","glasses":"e02","hat":"h15","pet":"p02"})";

// Cycled by chatter. Each call starts at its own offset, so islands open on different lines, and
// an index past the last entry wraps back to the first.
const char* const kChatter[] = {
    "morning! did you sleep ok",
    "barely, the neighbours had a party again",
    "ugh. coffee?",
    "already on my second one",
    "I found the little bakery you told me about",
    "the one with the cardamom buns??",
    "yes and they were SO good",
    "save me one next time 🥐",
    "no promises",
    "what are you doing this weekend",
    "thinking about the seaside if the weather holds",
    "I'm in, let's take the early train",
    "deal. I'll bring the blanket",
    "and I'll bring snacks, obviously",
    "did you finish that book",
    "two chapters left, don't spoil it",
    "my lips are sealed 🤐",
    "work is chaos today",
    "hang in there, only three more hours",
    "I'm counting every minute",
    "look at the sky right now",
    "wow, pink clouds",
    "let's watch a movie tonight",
    "something funny please",
    "ok I'll pick, you bring popcorn",
    "the plant you gave me has a new leaf 🌱",
    "proud plant parent moment",
    "haha exactly",
    "remember to call your mum",
    "oh right, thanks for reminding me",
    "how was the interview",
    "I think it went well actually",
    "fingers crossed for you",
    "dinner at 7?",
    "make it 7:30, I'm running late",
    "no worries",
    "I miss our island walks",
    "same, let's do one on Sunday",
    "the octopus keeps asking about you",
    "tell it I said hi",
};

// Used by chatter for the agent's turns. The fourth entry is Markdown, which gives the history one
// formatted agent message.
const char* const kAgentLines[] = {
    "🐙 Sounds like a lovely plan! I'll keep the island tidy while you're away.",
    "🐙 Don't forget to drink some water today, you two.",
    "🐙 I counted: you've said good morning 12 days in a row. Cute!",
    "**Island tip** 🐙\n\n- Decorate the home room together\n- Try a tarot draw on Sunday\n- Read more on [the Kiwa help page](https://kiwa.example.com/help)",
    "🐙 Seaside weekend? I'll pack my tiniest sunhat.",
};

struct Sender {
    QString participantId;
};

// Posts messages into one conversation with rising simulated receive times, so a long history can
// be laid down at once. at_ is the next message's time, and each post advances it by step_ plus a
// jitter of 0 to 120 seconds that cycles through seven values.
class HistoryWriter {
public:
    HistoryWriter(Services& s, QString conversationId, qint64 startMs, qint64 stepMs)
        : s_(s), conversationId_(std::move(conversationId)), at_(startMs), step_(stepMs) {}

    QJsonObject post(const QString& sender, const QString& type, const QJsonObject& payload, const QString& quoted = {}) {
        NewMessage m;
        m.conversationId = conversationId_;
        m.senderParticipantId = sender;
        m.messageType = type;
        m.payload = payload;
        m.quotedMessageId = quoted;
        m.announce = false;
        m.receivedAtMs = at_;
        // Jitter example with a 9-minute step: the first three messages land at start, start+540 s
        // and start+1100 s (counter 0, then 1). After seven posts the extra delay starts again
        // from zero.
        at_ += step_ + (counter_++ % 7) * 20000;
        // Returns the stored message as JSON. Callers read its messageId to quote it, or its
        // displayPayload to build an agent reply.
        return s_.im->post(m).message;
    }
    QJsonObject text(const QString& sender, const QString& text, const QString& quoted = {}) {
        return post(sender, u"TEXT"_s, {{u"text"_s, text}}, quoted);
    }

private:
    Services& s_;
    QString conversationId_;
    qint64 at_;
    qint64 step_;
    int counter_ = 0;
};

// The user must already be a participant of the conversation, since the optional result is
// dereferenced without a check.
QString pid(Services& s, const QString& conversationId, const QString& userNo) {
    return s.im->participantOfUser(conversationId, userNo)->id;
}

// Leaves the newest `unread` messages unread for one user by setting read_seq that many below the
// last sequence: with last 157 and unread 4, read_seq becomes 153. The max clamps at zero when
// unread exceeds the message count. It must run after all posting, because later messages would
// add to the count.
void setUnread(Services& s, const QString& conversationId, const QString& userNo, int unread) {
    const qint64 last = s.im->lastSeq(conversationId);
    s.db->exec(u"UPDATE participants SET read_seq = ? WHERE conversation_id = ? AND user_no = ?"_s,
               {std::max<qint64>(0, last - unread), conversationId, userNo});
}

// Join notes written while seeding carry the seeding time; move them to the island's first day.
void backdateNotes(Services& s, const QString& conversationId, qint64 atMs) {
    // Changes only SYSTEM_EVENT rows in the conversation, and only their time. Ordinary messages
    // keep the times HistoryWriter gave them, and sequence numbers are untouched.
    s.db->exec(u"UPDATE messages SET received_at = ? WHERE conversation_id = ? AND message_type = 'SYSTEM_EVENT'"_s,
               {atMs, conversationId});
}

void storeObject(Services& s, const QString& key, const QByteArray& type, const QByteArray& data) {
    // user_no is NULL, so the object belongs to no user; the seeded payloads and the avatar refer
    // to it by its key.
    s.db->exec(u"INSERT OR REPLACE INTO objects (object_key, user_no, content_type, data, created_at) VALUES (?, NULL, ?, ?, ?)"_s,
               {key, QString::fromLatin1(type), data, s.clock.nowMs()});
}

// A chat between users (and the agent now and then): `count` messages from the chatter lines.
void chatter(Services& s, HistoryWriter& w, const QStringList& users, const QString& agent, int count, int offset) {
    for (int i = 0; i < count; ++i) {
        const int line = (i + offset) % int(std::size(kChatter));
        // When an agent is given, every eleventh message (i = 10, 21, 32, …) is the agent's and
        // takes the place of that chatter line; its text index advances one agent line per eleven
        // messages. Otherwise the sender is users[(i + i/3) % size]. With two users, i = 0..6
        // gives 0, 1, 0, 0, 1, 0, 0, so turns are uneven. users must not be empty.
        if (!agent.isEmpty() && i % 11 == 10)
            w.text(agent, QString::fromUtf8(kAgentLines[(i / 11 + offset) % int(std::size(kAgentLines))]));
        else
            w.text(users[(i + (i / 3)) % users.size()], QString::fromUtf8(kChatter[line]));
    }
    Q_UNUSED(s);
}

// A few reminders (ongoing, paused, done) and notebook pages on Mika & Juno's island.
void seedTools(Services& s, const QString& group, qint64 now) {
    // Four reminders of four kinds are created by both partners in the group conversation. The
    // weekly one is paused through the id that create returns, so its status differs from the
    // other three.
    const QString mika = u"10000001"_s, juno = u"10000002"_s, zone = u"Asia/Shanghai"_s;
    ReminderSpec water{u"Drink a glass of water"_s, u"INTERVAL"_s, {}, {}, 0, 120, zone};
    ReminderSpec walk{u"Evening walk by the sea"_s, u"DAILY"_s, u"19:30"_s, {}, 0, 0, zone, u"MEDIUM"_s};
    ReminderSpec plants{u"Water the plants"_s, u"WEEKLY"_s, u"08:00"_s, u"SAT"_s, 0, 0, zone};
    // The one-off reminder's time is two days before now (86,400,000 ms per day).
    ReminderSpec tickets{u"Book the train tickets"_s, u"ONCE"_s, {}, {}, now - 2 * 86400000LL, 0, zone};
    s.reminders->create(group, mika, water);
    s.reminders->create(group, juno, walk);
    const qint64 paused = s.reminders->create(group, mika, plants);
    s.reminders->setStatus(group, paused, u"PAUSED"_s, mika);
    s.reminders->create(group, juno, tickets);
    // Three pages are written by path. The recipe page puts a task-like line inside a code fence
    // next to real numbered task items.
    s.notebooks->write(group, u"/notes/seaside-weekend.md"_s, u"Seaside weekend"_s,
                       u"# Seaside weekend\n\nThe early train, then the bakery.\n\n"
                       u"- [x] Book the train\n- [ ] Pack the blanket\n- [ ] Snacks\n- [ ] Snacks\n\n"
                       u"Tide times on [the harbour page](https://example.com/tides).\n"_s);
    s.notebooks->write(group, u"/files/recipes.md"_s, u"Cardamom buns"_s,
                       u"# Cardamom buns\n\n1. [ ] Flour\n2. [ ] Cardamom\n\n```\n- [ ] not a task\n```\n"_s);
    s.notebooks->write(group, kNotebookScratchPath, u"Scratchpad"_s,
                       u"Juno likes the window seat.\nMika's coffee: oat flat white.\n"_s);
}

}  // namespace

// Shells for the demo: Mika and Juno have both chatted today (the daily mission is done), both are
// aboard, Mika made a first reminder and got an official gift; Mika's other missions stay open.
void seedShells(Services& s, const QString& mika, const QString& juno, const QString& group, const QString& spaceNo) {
    // The welcome credit of 120 is recorded as an admin grant with "seed-welcome" as its
    // reference.
    s.wallet->credit({mika, 120, u"ADMIN_GRANT"_s, u"seed-welcome"_s, {}, {}});
    s.missions->onMessageSent(group, mika);
    s.missions->onMessageSent(group, juno);
    s.missions->completeOnce(mika, spaceNo, u"FIRST_REMINDER"_s);
    s.missions->overview(mika);
}

void seedDemoWorld(Services& s) {
    // Returns at once when the marker is present, so a restart neither duplicates users nor adds
    // history.
    if (s.db->meta(u"seed"_s) == u"demo"_s) return;
    // Everything runs in one transaction. A throw anywhere leaves no partial world and no marker,
    // and the next start tries again.
    s.inTransaction([&] {
        // Users get fixed numbers and a contact key built from the country prefix and phone. The
        // order of kPeople matters, because the lines below pick people by index.
        for (const Person& p : kPeople)
            s.users->createWithNumber(QString::fromLatin1(p.userNo), QString::fromLatin1(p.kiwaNo),
                                      u"phone:+86:"_s + QString::fromLatin1(p.phone),
                                      QString::fromUtf8(p.nickname), QString::fromLatin1(p.avatar));
        // These objects are stored under keys that the image payload, the voice payload and Tao's
        // avatar refer to. The tone is generated with the same 3200 that the voice payload reports
        // as durationMs.
        storeObject(s, u"seed/island-sunset.gif"_s, "image/gif", demoPhotoGif());
        storeObject(s, u"seed/hello-voice.wav"_s, "audio/wav", toneWav(3200));
        storeObject(s, u"seed/avatar-tao.gif"_s, "image/gif", demoPhotoGif(160, 160));
        const QString mika = QString::fromLatin1(kPeople[0].userNo), juno = QString::fromLatin1(kPeople[1].userNo),
                      rin = QString::fromLatin1(kPeople[2].userNo), tao = QString::fromLatin1(kPeople[3].userNo),
                      lumi = QString::fromLatin1(kPeople[4].userNo);
        // now is read once, and every time below is an offset from it; for example, the first
        // island is created 30 days back.
        const qint64 now = s.clock.nowMs();
        const qint64 day = 24LL * 3600 * 1000;

        // Island 1: Mika & Juno, the lived-in one.
        SpaceSetup one;
        one.creatorUserNo = mika;
        one.partnerNicknames = {u"Juno"_s};
        one.agentName = u"Dezo"_s;
        one.agentAvatar = QString::fromLatin1(kDezoCostume);
        one.title = u"Mika & Juno"_s;
        one.createdAtMs = now - 30 * day;
        const SpaceCreated c1 = s.spaces->create(one);
        // Reminders and notes are written while the creator is still alone, before Juno joins.
        seedTools(s, c1.groupConversationId, now);
        s.spaces->join(juno, c1.inviteCode, u"Juno"_s, false, false);
        {
            const QString g = c1.groupConversationId;
            const QString pm = pid(s, g, mika), pj = pid(s, g, juno), pa = s.im->agentOf(g)->id;
            // History starts three days back with a nine-minute step. About 157 messages at an
            // average gap of ten minutes span roughly 26 hours, so the history ends near two days
            // ago.
            HistoryWriter w(s, g, now - 3 * day, 9 * 60 * 1000);
            chatter(s, w, {pm, pj}, pa, 60, 0);
            w.post(pj, u"IMAGE"_s,
                   {{u"image"_s, QJsonObject{{u"url"_s, u"kiwa-base:/oss/seed/island-sunset.gif"_s},
                                             {u"objectKey"_s, u"seed/island-sunset.gif"_s},
                                             {u"width"_s, 320},
                                             {u"height"_s, 200}}}});
            w.text(pm, u"that sunset!! where was this"_s);
            // The returned message is kept so a later reply can quote it by messageId.
            const QJsonObject asked = w.text(pj, u"the pier near the lighthouse, we should go together"_s);
            chatter(s, w, {pm, pj}, pa, 40, 13);
            w.post(pm, u"VOICE"_s,
                   {{u"audio"_s, QJsonObject{{u"url"_s, u"kiwa-base:/oss/seed/hello-voice.wav"_s},
                                             {u"objectKey"_s, u"seed/hello-voice.wav"_s},
                                             {u"durationMs"_s, 3200}}}});
            w.text(pj, u"haha I love your voice messages"_s);
            w.text(pm, u"yes! let's go this Saturday"_s, asked.value(u"messageId"_s).toString());
            w.post(pj, u"STICKER"_s,
                   {{u"sticker"_s, QJsonObject{{u"source"_s, u"PRESET"_s},
                                               {u"memeId"_s, 3},
                                               {u"filename"_s, MemeCatalog::presetFilename(3)},
                                               {u"url"_s, MemeCatalog::kFileHost + u"/default-1/"_s +
                                                              MemeCatalog::presetFilename(3)},
                                               {u"mediaKind"_s, u"STATIC_IMAGE"_s}}}});
            w.text(pm, u"@Dezo card"_s);
            // composeAgentReply builds the agent's answer to a "card" text, and the result is
            // posted under the agent's participant id.
            const AgentReply card = composeAgentReply(u"TEXT"_s, {{u"text"_s, u"card"_s}}, u"Dezo"_s);
            w.post(pa, card.messageType, card.payload);
            chatter(s, w, {pm, pj}, pa, 44, 27);
            w.text(pj, u"are you still up?"_s);
            w.text(pj, u"I just booked the train tickets 🚆"_s);
            w.text(pj, u"we leave at 8:10, don't be late"_s);
            w.text(pj, u"and bring the blanket!"_s);
            // System notes move to one minute after the island's creation. value_or(now) applies
            // only when createdAtMs is unset.
            backdateNotes(s, g, one.createdAtMs.value_or(now) + 60000);
            // Mika's four unread messages are exactly Juno's four late texts above, since they are
            // the newest in the group. Juno has read everything.
            setUnread(s, g, mika, 4);
            setUnread(s, g, juno, 0);

            const QString d = c1.directAiConversationId;
            const QString dm = pid(s, d, mika), da = s.im->agentOf(d)->id;
            HistoryWriter dw(s, d, now - 2 * day, 30 * 60 * 1000);
            // Each prompt's stored displayPayload, not the raw text, goes to composeAgentReply.
            // The reply is posted straight after the prompt, giving four question-and-answer pairs
            // in half-hour steps.
            for (const QString& t : {u"hi Dezo"_s, u"what can you do? help"_s, u"card"_s, u"thanks, you're the best"_s}) {
                const QJsonObject q = dw.text(dm, t);
                const AgentReply a = composeAgentReply(u"TEXT"_s, q.value(u"displayPayload"_s).toObject(), u"Dezo"_s);
                dw.post(da, a.messageType, a.payload);
            }
            dw.text(da, u"🐙 Good morning Mika! Juno booked the train — seaside on Saturday!"_s);
            // The one unread message is the closing agent greeting.
            setUnread(s, d, mika, 1);
        }

        // Island 2: Mika & Rin, a quieter one whose agent only answers when mentioned.
        SpaceSetup two;
        two.creatorUserNo = mika;
        two.partnerNicknames = {u"Rin"_s};
        two.agentName = u"Bubbles"_s;
        two.agentAvatar = u"preset:octopus-brown"_s;
        // The reply mode is stored on the island, but chatter still posts agent lines directly
        // every eleventh message, whatever the mode.
        two.replyMode = u"MENTION_ONLY"_s;
        two.title = u"Rin's Reef"_s;
        two.createdAtMs = now - 20 * day;
        const SpaceCreated c2 = s.spaces->create(two);
        s.spaces->join(rin, c2.inviteCode, u"Rin"_s, false, false);
        // std::nullopt passes no nickname while the avatar is set, giving Mika a costume on this
        // island only.
        s.spaces->updateMe(c2.spaceNo, mika, std::nullopt, QString::fromLatin1(kMikaReefCostume));
        {
            const QString g = c2.groupConversationId;
            HistoryWriter w(s, g, now - 5 * day, 40 * 60 * 1000);
            // Rin is listed first, so Rin sends the first message.
            chatter(s, w, {pid(s, g, rin), pid(s, g, mika)}, s.im->agentOf(g)->id, 90, 5);
            backdateNotes(s, g, two.createdAtMs.value_or(now) + 60000);
            setUnread(s, g, mika, 0);
        }

        // Island 3: a crew of three.
        SpaceSetup three;
        three.creatorUserNo = tao;
        three.partnerNicknames = {u"Mika"_s, u"Lumi"_s};
        three.agentName = u"Inky"_s;
        three.agentAvatar = QString::fromLatin1(kInkyCostume);
        three.title = u"Sunday Crew"_s;
        three.createdAtMs = now - 10 * day;
        const SpaceCreated c3 = s.spaces->create(three);
        s.spaces->join(mika, c3.inviteCode, u"Mika"_s, false, false);
        // Lumi joins with the invite code read back from spaces after Mika's join, not with
        // c3.inviteCode. The row must exist, since the optional is dereferenced.
        const auto code3 = s.db->one(u"SELECT invite_code FROM spaces WHERE space_no = ?"_s, {c3.spaceNo});
        s.spaces->join(lumi, code3->value(0).toString(), u"Lumi"_s, false, false);
        {
            const QString g = c3.groupConversationId;
            HistoryWriter w(s, g, now - 2 * day, 25 * 60 * 1000);
            chatter(s, w, {pid(s, g, tao), pid(s, g, lumi), pid(s, g, mika)}, s.im->agentOf(g)->id, 70, 21);
            backdateNotes(s, g, three.createdAtMs.value_or(now) + 60000);
            // Twelve unread messages for Mika, all from the end of this island's 70-message
            // history.
            setUnread(s, g, mika, 12);
        }

        // Pip shares no island with anyone yet and has asked Mika to be friends.
        s.friends->createRequest(QString::fromLatin1(kPeople[5].userNo), mika, u"KIWA_NO"_s, {});

        // People Mika's chats talk about who are not on Kiwa yet.
        const QString today = isoTime(now).left(10);
        s.suggestions->add({mika,
                            u"Nora"_s,
                            3,
                            0.82,
                            u"Mentioned 3 times in your chats this week"_s,
                            {u"Mika & Juno"_s},
                            today});
        s.suggestions->add({mika,
                            u"Kai"_s,
                            2,
                            0.64,
                            u"Juno and Tao both talk about Kai"_s,
                            {u"Mika & Juno"_s, u"Sunday Crew"_s},
                            today});
        // Wallet and mission state comes last, after the first island and both its members exist.
        seedShells(s, mika, juno, c1.groupConversationId, c1.spaceNo);
        // The marker is written inside the transaction, so it commits only together with the world
        // it marks.
        s.db->setMeta(u"seed"_s, u"demo"_s);
    });
}

}  // namespace kiwa::service
