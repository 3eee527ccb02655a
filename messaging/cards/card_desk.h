#pragma once

// What the chat's cards do, for every chat of the run (QML: the Cards singleton).
//
// PresetsStore: one preset list (reminder or notebook presets the agent offers), loaded once per run:
// ensureLoaded() starts only from "idle", retry() only after an "error".
//
// CardDesk: the two preset lists, the items adopted on reminder suggestions (kept per card instance
// for the run, so a row recycled while scrolling never offers the same suggestion twice), the
// card-shown reports (once per card instance), and the items' actions: an in-app page opens here,
// while a text to send or a picture to show is handed back to the chat screen that asked.
//
//   Cards.activate(conversationId, card.instanceId, item)   → {send: "…"} | {image: "…"} | {}
//   Cards.adopt(conversationId, card.instanceId, item)      → the same, once per item and card

#include "core/profile/profile_records.h"
#include "core/result.h"
#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <functional>

namespace kiwa::core {
class Analytics;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {

inline constexpr QLatin1String PRESETS_IDLE{"idle"};
inline constexpr QLatin1String PRESETS_LOADING{"loading"};
inline constexpr QLatin1String PRESETS_DONE{"done"};
inline constexpr QLatin1String PRESETS_ERROR{"error"};

// True when the list is loaded and holds no preset: its ways in are hidden.
bool isPresetsEntryHidden(const QString& status, const std::optional<core::OnboardingPresets>& data);

// A preset title that starts with an emoji followed by text: {emoji, rest}; else {"", title}.
QPair<QString, QString> splitLeadingEmoji(const QString& title);

using PresetsFetch = std::function<QCoro::Task<core::Result<core::OnboardingPresets>>()>;

class PresetsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // {title, subtitle, presets: [{id, emoji, title, subtitle, userMessage}]}; titles fall back to the
    // given entry texts.
    Q_PROPERTY(QVariantMap data READ dataMap NOTIFY changed)
    Q_PROPERTY(bool entryHidden READ entryHidden NOTIFY changed)
public:
    PresetsStore(PresetsFetch fetch, QString fallbackTitle, QString fallbackSubtitle,
                 QObject* parent = nullptr);

    QString status() const { return m_status; }
    const std::optional<core::OnboardingPresets>& data() const { return m_data; }
    QVariantMap dataMap() const;
    bool entryHidden() const { return isPresetsEntryHidden(m_status, m_data); }

    Q_INVOKABLE void ensureLoaded();
    Q_INVOKABLE void retry();
    // A new user: the list is loaded again when next asked for.
    void invalidate();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(int generation);

    PresetsFetch m_fetch;
    QString m_fallbackTitle, m_fallbackSubtitle;
    QString m_status = QString(PRESETS_IDLE);
    std::optional<core::OnboardingPresets> m_data;
    int m_generation = 0;
};

struct CardDeskDeps {
    PresetsFetch fetchReminderPresets, fetchNotebookPresets;
    // Fire-and-forget service calls: the adoption acknowledgement and the "guide" gameplay report.
    std::function<void(const QString& conversationId, const QString& itemId)> acknowledgeAdopt;
    std::function<void(const QString& spaceNo, const QString& conversationId)> reportGuide;
    // The chat's island ("" when unknown) and the agent's name as the chat header shows it.
    std::function<QString(const QString&conversationId)> spaceNoOf, agentNameOf;
    core::Navigator* navigator = nullptr;
    core::Analytics* analytics = nullptr;
    core::TextLookup translate;
};

class CardDesk : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiwa::messaging::PresetsStore* reminderPresets READ reminderPresets CONSTANT)
    Q_PROPERTY(kiwa::messaging::PresetsStore* notebookPresets READ notebookPresets CONSTANT)
    // Raised when an item is adopted (QML re-reads isAdopted).
    Q_PROPERTY(int revision READ revision NOTIFY adoptedChanged)
public:
    explicit CardDesk(CardDeskDeps deps, QObject* parent = nullptr);

    PresetsStore* reminderPresets() { return &m_reminderPresets; }
    PresetsStore* notebookPresets() { return &m_notebookPresets; }
    int revision() const { return m_revision; }

    Q_INVOKABLE bool isAdopted(const QString& instanceId, const QString& itemId) const;
    // An item of a boarding pass tapped: see the header for what comes back.
    Q_INVOKABLE QVariantMap activate(const QString& conversationId, const QString& instanceId,
                                     const QVariantMap& item);
    // "Set it up" on a reminder suggestion: once per item and card instance for the run.
    Q_INVOKABLE QVariantMap adopt(const QString& conversationId, const QString& instanceId,
                                  const QVariantMap& item);
    // A card came on screen: reported once per card instance for the run.
    Q_INVOKABLE void cardShown(const QString& conversationId, const QVariantMap& card);
    // An injected boarding-pass entry tapped ("reminder-presets" or "notebook-presets").
    Q_INVOKABLE void entryClicked(const QString& conversationId, const QString& instanceId,
                                  const QString& entryId);
    // A preset picker opened, and a preset chosen from it (its text is what the chat sends).
    Q_INVOKABLE void presetsShown(const QString& conversationId, const QString& kind);
    Q_INVOKABLE QString presetChosen(const QString& conversationId, const QString& kind,
                                     const QVariantMap& preset);
    // The quick bar's Reminder chip tapped (it opens the reminder presets).
    Q_INVOKABLE void quickBarReminderTapped(const QString& conversationId);
    // A new user: adopted items, shown cards and preset lists start over.
    void reset();

Q_SIGNALS:
    void adoptedChanged();

private:
    QVariantMap run(const QString& conversationId, const QVariantMap& item, bool viaAdopt);
    void track(QLatin1String event, QJsonObject properties) const;

    CardDeskDeps m_deps;
    PresetsStore m_reminderPresets, m_notebookPresets;
    QSet<QString> m_adopted; // instance id + "\n" + item id
    QSet<QString> m_shown;
    int m_revision = 0;
};

} // namespace kiwa::messaging
