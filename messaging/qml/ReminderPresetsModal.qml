import QtQuick
import Kiwa.Messaging

// The reminder presets the agent offers (from the boarding pass or the quick bar's Reminder chip).
PresetsModal {
    objectName: "reminderPresets"
    kind: "reminder"
    store: Cards.reminderPresets
}
