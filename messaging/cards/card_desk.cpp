/*
 * Handles taps and views on chat cards. An item's action is resolved into navigation, an image to
 * show or text to send, and the result goes back to the caller as a small map with a send or image
 * key. Adopted suggestions and shown cards are remembered so each is counted once, and analytics
 * events are reported through the injected sink. Two PresetsStore instances load reminder and
 * notebook presets on demand when a choice-list card first appears; each load carries a generation
 * so answers arriving after invalidate() are dropped.
 */
#include "messaging/cards/card_desk.h"

#include "core/analytics.h"
#include "core/fire_and_forget.h"
#include "core/message_payload.h"
#include "core/navigation.h"
#include "messaging/cards/card_model.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace kiwa::messaging {

namespace {

// A newline joins the ids so different splits of the same characters, such as "a"+"bc" and
// "ab"+"c", give different keys, as long as neither id contains a newline.
QString adoptKey(const QString& instanceId, const QString& itemId) {
    return instanceId + u'\n' + itemId;
}

// Empty when the item has no action the core recognises.
std::optional<core::CardKnownAction> actionOf(const QVariantMap& item) {
    return core::resolveCardAction(QJsonValue::fromVariant(item.value(QStringLiteral("action"))));
}

// href is read as a path plus query on a fixed base, so "/notes?id=7" gives path /notes and params
// {id: 7}; query values are fully decoded.
core::NavigationRequest requestFor(const QString& href) {
    const QUrl url(QStringLiteral("kiwa-app://app") + href);
    core::NavigationRequest request{url.path(), {}};
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        request.params.insert(name, value);
    return request;
}

} // namespace

// Hidden only after a successful load that returned no presets; while loading, after an error or
// with no data the entry stays visible.
bool isPresetsEntryHidden(const QString& status, const std::optional<core::OnboardingPresets>& data) {
    return status == PRESETS_DONE && data && data->presets.isEmpty();
}

// Returns the leading emoji sequence and the trimmed rest, for example a pictograph followed by
// "Trip plan" gives the pictograph and "Trip plan". A title without a leading pictograph, or with
// nothing after it, comes back whole with an empty emoji.
QPair<QString, QString> splitLeadingEmoji(const QString& title) {
    // Pictographs (with their variation selectors, skin tones and joiners) and then some text.
    static const QRegularExpression emoji(
        QStringLiteral("^((?:\\p{So}|\\p{Sk}|[\\x{1F1E6}-\\x{1F1FF}])(?:[\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}])*"
                       "(?:\\x{200D}(?:\\p{So}|\\p{Sk})[\\x{FE0F}]?)*)\\s*(\\S.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = emoji.match(title);
    if (!match.hasMatch())
        return {QString(), title};
    return {match.captured(1), match.captured(2).trimmed()};
}

// ---- PresetsStore -----------------------------------------------------------------------------------

PresetsStore::PresetsStore(PresetsFetch fetch, QString fallbackTitle, QString fallbackSubtitle,
                           QObject* parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_fallbackTitle(std::move(fallbackTitle))
    , m_fallbackSubtitle(std::move(fallbackSubtitle)) {}

// Title and subtitle fall back together: a blank title from the data replaces both, even when a
// subtitle was sent.
QVariantMap PresetsStore::dataMap() const {
    QString title = m_data && m_data->entry ? m_data->entry->title.trimmed() : QString();
    QString subtitle =
        m_data && m_data->entry ? m_data->entry->subtitle.value_or(QString()).trimmed() : QString();
    if (title.isEmpty()) {
        title = m_fallbackTitle;
        subtitle = m_fallbackSubtitle;
    }
    QVariantList presets;
    if (m_data) {
        for (const core::OnboardingPreset& p : m_data->presets) {
            const auto [emoji, rest] = splitLeadingEmoji(p.title);
            presets << QVariantMap{{QStringLiteral("id"), p.id},
                                   {QStringLiteral("emoji"), emoji},
                                   {QStringLiteral("title"), rest},
                                   {QStringLiteral("subtitle"), p.subtitle.value_or(QString()).trimmed()},
                                   {QStringLiteral("userMessage"), p.userMessage}};
        }
    }
    return {{QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("presets"), presets}};
}

// Only an idle store starts a load, so repeated card shows fetch once per generation; after an
// error only retry() loads again.
void PresetsStore::ensureLoaded() {
    if (m_status == PRESETS_IDLE)
        core::fireAndForget(load(m_generation), QStringLiteral("presets load"));
}

// Only after a failure; a load in progress or finished is left alone.
void PresetsStore::retry() {
    if (m_status == PRESETS_ERROR)
        core::fireAndForget(load(m_generation), QStringLiteral("presets retry"));
}

// Raising the generation makes any load still in flight drop its answer when it returns.
void PresetsStore::invalidate() {
    ++m_generation;
    m_status = QString(PRESETS_IDLE);
    m_data.reset();
    Q_EMIT changed();
}

// The generation is captured at the start; after the await the object must still exist and the
// generation must be unchanged, so a load started at generation 3 that returns after invalidate()
// moved it to 4 changes nothing. Without a fetch function the status goes straight to error.
QCoro::Task<void> PresetsStore::load(int generation) {
    m_status = QString(PRESETS_LOADING);
    Q_EMIT changed();
    QPointer<PresetsStore> self(this);
    if (!m_fetch) {
        m_status = QString(PRESETS_ERROR);
        Q_EMIT changed();
        co_return;
    }
    const core::Result<core::OnboardingPresets> answer = co_await m_fetch();
    if (!self || self->m_generation != generation)
        co_return;
    if (answer.ok()) {
        self->m_data = answer.value();
        self->m_status = QString(PRESETS_DONE);
    } else {
        self->m_status = QString(PRESETS_ERROR);
    }
    Q_EMIT self->changed();
}

// ---- CardDesk ---------------------------------------------------------------------------------------

CardDesk::CardDesk(CardDeskDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_reminderPresets(
          m_deps.fetchReminderPresets,
          m_deps.translate ? m_deps.translate(QStringLiteral("chat.reminderPresets.entryTitle"), {})
                           : QString(),
          m_deps.translate ? m_deps.translate(QStringLiteral("chat.reminderPresets.entrySubtitle"), {})
                           : QString())
    , m_notebookPresets(
          m_deps.fetchNotebookPresets,
          m_deps.translate ? m_deps.translate(QStringLiteral("chat.notebookPresets.entryTitle"), {})
                           : QString(),
          m_deps.translate ? m_deps.translate(QStringLiteral("chat.notebookPresets.entrySubtitle"), {})
                           : QString()) {}

bool CardDesk::isAdopted(const QString& instanceId, const QString& itemId) const {
    return m_adopted.contains(adoptKey(instanceId, itemId));
}

// Tracked as an entry click; the action runs without the agent-name prefix.
QVariantMap CardDesk::activate(const QString& conversationId, const QString& instanceId,
                               const QVariantMap& item) {
    track(core::AnalyticsEvent::CHAT_FIRST_MEET_CARD_ENTRY_CLICK,
          {{QStringLiteral("card_instance_id"), instanceId},
           {QStringLiteral("conversation_id"), conversationId},
           {QStringLiteral("entry_id"), item.value(QStringLiteral("id")).toString()},
           {QStringLiteral("action_type"), item.value(QStringLiteral("actionType")).toString()}});
    return run(conversationId, item, false);
}

// Each item is adopted once per card instance: a repeat, or an item without a known action,
// returns an empty map and tracks nothing. The acknowledgement, the set insert and the revision
// bump all happen before the action runs.
QVariantMap CardDesk::adopt(const QString& conversationId, const QString& instanceId,
                            const QVariantMap& item) {
    const QString itemId = item.value(QStringLiteral("id")).toString();
    const auto action = actionOf(item);
    if (!action || isAdopted(instanceId, itemId))
        return {};
    track(core::AnalyticsEvent::CHAT_REMINDER_RECOMMEND_ADOPT_CLICK,
          {{QStringLiteral("card_instance_id"), instanceId},
           {QStringLiteral("conversation_id"), conversationId},
           {QStringLiteral("item_id"), itemId},
           {QStringLiteral("action_type"), action->type}});
    if (m_deps.acknowledgeAdopt)
        m_deps.acknowledgeAdopt(conversationId, itemId);
    m_adopted.insert(adoptKey(instanceId, itemId));
    ++m_revision;
    Q_EMIT adoptedChanged();
    return run(conversationId, item, true);
}

// Gives an empty map after navigating or for an unknown action, {image: url} for an image, and
// {send: text} for a spoken action.
QVariantMap CardDesk::run(const QString& conversationId, const QVariantMap& item, bool viaAdopt) {
    const auto action = actionOf(item);
    if (!action)
        return {};
    const QString spaceNo = m_deps.spaceNoOf ? m_deps.spaceNoOf(conversationId) : QString();
    // The guide item is reported each time it runs, provided the conversation has a space number.
    if (item.value(QStringLiteral("id")).toString() == QLatin1String("guide") && m_deps.reportGuide &&
        !spaceNo.isEmpty())
        m_deps.reportGuide(spaceNo, conversationId);
    switch (action->kind) {
    case core::CardKnownAction::Kind::NewPage:
        if (const auto href = resolveNewPageHref(action->value, spaceNo, conversationId);
            href && m_deps.navigator)
            m_deps.navigator->navigate(requestFor(*href));
        return {};
    case core::CardKnownAction::Kind::ShowImage:
        return {{QStringLiteral("image"), action->value.trimmed()}};
    case core::CardKnownAction::Kind::Say:
        break;
    }
    QString text = action->value;
    if (viaAdopt) {
        // A suggestion is said to the agent by name, as the composer does for a quoted agent message.
        QString name = m_deps.agentNameOf ? m_deps.agentNameOf(conversationId).trimmed() : QString();
        if (name.isEmpty() && m_deps.translate)
            name = m_deps.translate(QStringLiteral("chat.aiName"), {});
        // With agent name Helper and text "remind me", the result is "@Helper remind me"; text
        // already starting with that prefix is left as it is.
        const QString prefix = u'@' + name + u' ';
        if (!text.startsWith(prefix))
            text = prefix + text;
    }
    return {{QStringLiteral("send"), text}};
}

// Each instance id is handled once until reset(), and a card without an instance id is ignored.
// Only the choice-list variant prefetches both preset lists, and only it and the
// reminder-recommend variant are tracked.
void CardDesk::cardShown(const QString& conversationId, const QVariantMap& card) {
    const QString instanceId = card.value(QStringLiteral("instanceId")).toString();
    const QString variant = card.value(QStringLiteral("variant")).toString();
    if (instanceId.isEmpty() || m_shown.contains(instanceId))
        return;
    m_shown.insert(instanceId);
    if (variant == CARD_CHOICE_LIST) {
        m_reminderPresets.ensureLoaded();
        m_notebookPresets.ensureLoaded();
    }
    const QLatin1String event = variant == CARD_CHOICE_LIST ? core::AnalyticsEvent::CHAT_FIRST_MEET_CARD_SHOW
                                : variant == CARD_REMINDER_RECOMMEND
                                    ? core::AnalyticsEvent::CHAT_REMINDER_RECOMMEND_CARD_SHOW
                                    : QLatin1String();
    if (event.size() > 0)
        track(event,
              {{QStringLiteral("card_instance_id"), instanceId},
               {QStringLiteral("conversation_id"), conversationId},
               {QStringLiteral("item_count"), int(card.value(QStringLiteral("items")).toList().size())}});
}

// Any entry id other than reminder-presets is reported as the notebook action.
void CardDesk::entryClicked(const QString& conversationId, const QString& instanceId,
                            const QString& entryId) {
    const bool reminder = entryId == QLatin1String("reminder-presets");
    track(core::AnalyticsEvent::CHAT_FIRST_MEET_CARD_ENTRY_CLICK,
          {{QStringLiteral("card_instance_id"), instanceId},
           {QStringLiteral("conversation_id"), conversationId},
           {QStringLiteral("entry_id"), entryId},
           {QStringLiteral("action_type"),
            reminder ? QStringLiteral("showReminderPresets") : QStringLiteral("showNotebookPresets")}});
}

// Any kind other than notebook counts as reminder; the count is 0 until presets have loaded.
void CardDesk::presetsShown(const QString& conversationId, const QString& kind) {
    PresetsStore& store = kind == QLatin1String("notebook") ? m_notebookPresets : m_reminderPresets;
    track(kind == QLatin1String("notebook") ? core::AnalyticsEvent::CHAT_NOTEBOOK_PRESETS_SHOW
                                            : core::AnalyticsEvent::CHAT_REMINDER_PRESETS_SHOW,
          {{QStringLiteral("conversation_id"), conversationId},
           {QStringLiteral("preset_count"), int(store.data() ? store.data()->presets.size() : 0)}});
}

// Returns the preset's userMessage for the caller to send, or an empty string when it has none.
QString CardDesk::presetChosen(const QString& conversationId, const QString& kind,
                               const QVariantMap& preset) {
    track(kind == QLatin1String("notebook") ? core::AnalyticsEvent::CHAT_NOTEBOOK_PRESET_CLICK
                                            : core::AnalyticsEvent::CHAT_REMINDER_PRESET_CLICK,
          {{QStringLiteral("conversation_id"), conversationId},
           {QStringLiteral("preset_id"), preset.value(QStringLiteral("id")).toString()}});
    return preset.value(QStringLiteral("userMessage")).toString();
}

void CardDesk::quickBarReminderTapped(const QString& conversationId) {
    track(core::AnalyticsEvent::CHAT_QUICK_BAR_CLICK, {{QStringLiteral("conversation_id"), conversationId},
                                                       {QStringLiteral("chip"), QStringLiteral("reminder")}});
}

// Clears adoption and shown sets and invalidates both preset stores, so cards count and prefetch
// again; the revision bump and signal make isAdopted be read again.
void CardDesk::reset() {
    m_adopted.clear();
    m_shown.clear();
    m_reminderPresets.invalidate();
    m_notebookPresets.invalidate();
    ++m_revision;
    Q_EMIT adoptedChanged();
}

// Events are dropped when no analytics sink is set.
void CardDesk::track(QLatin1String event, QJsonObject properties) const {
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(event), properties);
}

} // namespace kiwa::messaging
