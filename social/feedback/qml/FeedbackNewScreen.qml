import QtQuick
import Kiwa.Components
import Kiwa.Feedback

// A new feedback thread ("/feedback/new"), also shown in place of the list when there is none: the
// "Just now" bar, support's greeting with the category chips (a chip selects its category and puts
// "{label}: " in the input), and the input bar. Sending opens the new thread.
Rectangle {
    id: screen
    objectName: "feedbackNewScreen"
    readonly property FeedbackComposer composer: FeedbackComposer
    property var routeParams: ({})
    property bool embedded: false // inside the list screen, which has the header
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        composer.reset()
        // Once the router's stack has taken the screen in, which would drop a focus taken now.
        Qt.callLater(inputBar.focusInput) // qmllint disable
    }

    Connections {
        target: screen.composer
        function onNotice(text) { Toasts.show(text) }
    }

    FeedbackHeader {
        id: header
        visible: !screen.embedded
        width: parent.width
        height: screen.embedded ? 0 : 56
        onBack: screen.back()
    }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: inputBar.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 640)
        contentHeight: body.height + 24
        clip: true
        Column {
            id: body
            y: 12
            width: parent.width
            spacing: 12
            Text {
                objectName: "systemBar"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("feedback.systemJustNow")
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "supportBubble"
                width: Math.min(parent.width * 0.85, greeting.implicitWidth + 28)
                height: bubble.height + 24
                radius: 14
                color: Theme.bgSurface
                border.color: Theme.borderSubtle
                Column {
                    id: bubble
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 10
                    Text {
                        id: greeting
                        width: parent.width
                        text: I18n.t("feedback.introGreeting")
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        lineHeight: 1.3
                        color: Theme.textPrimary
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        // qmllint disable unqualified
                        Repeater {
                            model: screen.composer.categories
                            delegate: FeedbackButton {
                                required property var modelData
                                objectName: "chip_" + modelData.value
                                height: 32
                                quiet: screen.composer.category !== modelData.value
                                text: modelData.label
                                Accessible.checkable: true
                                Accessible.checked: screen.composer.category === modelData.value
                                onClicked: {
                                    inputBar.text = screen.composer.selectCategory(modelData.value)
                                    inputBar.focusInput()
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    FeedbackInputBar {
        id: inputBar
        anchors.bottom: parent.bottom
        width: parent.width
        onSend: function(text) { screen.composer.sendNew(text) }
    }
}
