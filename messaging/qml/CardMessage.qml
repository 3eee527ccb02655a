import QtQuick
import Kiwa.Components
import Kiwa.Messaging

// An agent card other than a reminder suggestion, by its variant: the island boarding pass, a fortune
// stick or a tarot reading. What its parts do goes out as signals; the chat screen acts.
Item {
    id: card
    property var model: ({})
    property string conversationId
    property real maxWidth: 320
    property bool reducedMotion: false
    property bool selected: false
    signal effect(var result)
    signal presetsRequested(string kind)

    readonly property string variant: model.variant || ""
    // The Loader's item is one of three card types, which Qt 6.4's qmllint reads as QObject.
    width: loader.item ? loader.item.width : 0 // qmllint disable
    height: loader.item ? loader.item.height : 0 // qmllint disable

    Component.onCompleted: Cards.cardShown(card.conversationId, card.model)

    Loader {
        id: loader
        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        sourceComponent: card.variant === "choiceList" ? ticket : card.variant === "metaphysicsQian" ? qian : tarot
        Component {
            id: ticket
            FirstMeetTicketCard {
                model: card.model
                width: card.maxWidth
                reducedMotion: card.reducedMotion
                selected: card.selected
                onItemTapped: (item) => card.effect(Cards.activate(card.conversationId, card.model.instanceId, item))
                onEntryTapped: (kind) => {
                    Cards.entryClicked(card.conversationId, card.model.instanceId, kind + "-presets")
                    card.presetsRequested(kind)
                }
            }
        }
        Component { id: qian; QianDrawCard { model: card.model; selected: card.selected } }
        Component { id: tarot; TarotDrawCard { model: card.model; selected: card.selected } }
        // qmllint enable unqualified
    }
}
