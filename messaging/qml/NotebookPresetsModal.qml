import QtQuick
import Kiwa.Messaging

// The notebook pages the agent offers to start (from the boarding pass).
PresetsModal {
    objectName: "notebookPresets"
    kind: "notebook"
    store: Cards.notebookPresets
}
