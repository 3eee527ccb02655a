import QtQuick
import QtTest
import Kiwa.Components
import Kiwa.Messaging

// The private chat with the island's octopus, walked as a person uses it, against kiwa-service: type
// and send a text, attach and send a picture, quote the agent's answer in a reply, unsend that reply,
// put it back with Re-edit, extend it into a request for a markdown list and read the agent's
// markdown answer. Mouse and keys go through the window; what is checked is what the screen shows.
// The chat's timers (the outbox's 1.5 s window, the agent's reply held under "typing") run on
// `testClock`, which only the test moves; the network waits use tryVerify. The agent's replies pass
// the service's gate one at a time (awaitAnswer), after the chat has heard that the agent is typing.
Item {
    id: root
    width: 560
    height: 820

    // Loads an address on its own, to see that the service serves it.
    Image {
        id: served
        visible: false
        asynchronous: true
    }

    TestCase {
        id: test
        name: "ChatFlow"
        when: windowShown

        property var screen: null

        readonly property int outboxWindowMs: 1600 // just past the outbox's 1.5 s
        readonly property int longestReplyHoldMs: 3000

        // ---- What the screen shows ----------------------------------------------------------------

        function controller() { return screen.controller }
        function composer() { return screen.composer.controller }
        function field() { return findChild(screen, "composerInput") }
        function sheet() { return findChild(screen, "messageActionSheet") }

        // The drawn rows whose row is still in the chat, top to bottom.
        function rows() {
            const out = []
            const items = screen.listView.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                const item = items[i]
                if (item.objectName.indexOf("row_") === 0 && item.visible &&
                        controller().messages.indexOfKey(item.objectName.substring(4)) >= 0)
                    out.push(item)
            }
            out.sort((a, b) => a.y - b.y)
            return out
        }
        function newestRow(matches) {
            const all = rows()
            for (let i = all.length - 1; i >= 0; --i) {
                if (matches(all[i].rowData))
                    return all[i]
            }
            return null
        }
        function rowOf(key) { return newestRow(d => d.key === key) }
        function within(item, other) {
            const p = item.mapToItem(other, 0, 0)
            return p.y >= -0.5 && p.y + item.height <= other.height + 0.5
        }
        function shownInList(item) { return item !== null && item.visible && within(item, screen.listView) }
        function richTextItems(parent) {
            let out = []
            for (let i = 0; i < parent.children.length; ++i) {
                const child = parent.children[i]
                if (child.textFormat === Text.RichText && child.visible)
                    out.push(child)
                out = out.concat(richTextItems(child))
            }
            return out
        }
        function pictureIn(bubble) {
            for (let i = 0; i < bubble.children.length; ++i) {
                const child = bubble.children[i]
                if (child.sourceSize !== undefined && child.fillMode !== undefined)
                    return child
            }
            return null
        }

        // ---- What the person does -------------------------------------------------------------------

        function type(text) {
            for (const c of text)
                keyClick(c)
        }
        function rightClick(item) {
            tryVerify(() => shownInList(item), 5000, "the bubble is on screen")
            mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
        }
        // Right-clicks a bubble and chooses `entry` (an item name) from the menu that opens.
        function choose(bubble, entry) {
            rightClick(bubble)
            tryVerify(() => sheet().visible, 2000, "the menu opens")
            const item = findChild(sheet(), entry)
            verify(item !== null && item.visible, "the menu offers " + entry)
            mouseClick(item)
            verify(!sheet().visible, "choosing closes the menu")
        }

        // Enter sends what the field holds: a pending row at once, the confirmed message once the
        // outbox window has passed. Returns the confirmed row's key.
        function pressEnterToSend(text) {
            compare(field().text, text)
            tryVerify(() => composer().canSend, 10000, "the chat is ready to send")
            keyClick(Qt.Key_Return)
            compare(field().text, "", "sending empties the field")
            tryVerify(() => newestRow(d => d.pending && d.text === text) !== null, 5000,
                      "the text shows at once as the user's pending row")
            testClock.advance(outboxWindowMs)
            tryVerify(() => newestRow(d => !d.pending && d.isMine && d.text === text) !== null, 10000,
                      "the service confirms \"" + text + "\"")
            verify(newestRow(d => d.pending && d.text === text) === null, "the pending row made way")
            return newestRow(d => !d.pending && d.isMine && d.text === text).rowData.key
        }

        // The agent's answer to the message `key`. It arrives over the socket after the service said the
        // agent started typing, and stays hidden under "typing" until the virtual clock passes its hold.
        function answerAfter(key) {
            const mine = controller().messages.indexOfKey(key)
            return newestRow(d => d.role === "ai" && d.rowKind === "message" &&
                             controller().messages.indexOfKey(d.key) > mine)
        }
        // The service's agent gate is closed from init() on, so its announcement ("typing") reaches the
        // chat before the reply does; the gate opens only for the reply and closes behind it.
        function awaitAnswer(key, what) {
            const typing = I18n.t("chat.agentTyping", { name: controller().agentName })
            tryCompare(findChild(screen, "statusText"), "text", typing, 15000,
                       "the header says the agent types its answer to " + what)
            verify(chatFlow.setAgentGate(true))
            tryVerify(() => chatFlow.holdingAgentReply(), 15000, "the agent's answer to " + what + " arrives")
            verify(chatFlow.setAgentGate(false))
            verify(answerAfter(key) === null, "the answer to " + what + " is held back")
            compare(findChild(screen, "statusText").text, typing, "the header still says the agent types")
            testClock.advance(longestReplyHoldMs)
            tryVerify(() => answerAfter(key) !== null, 5000, "the answer to " + what + " shows")
            tryVerify(() => shownInList(findChild(answerAfter(key), "bubble")), 5000, "the list follows the answer")
            return answerAfter(key)
        }

        // ---- The walk -------------------------------------------------------------------------------

        function init() {
            compare(chatFlow.setupError, "", "the service and the stores came up")
            verify(chatFlow.setAgentGate(false), "the agent's replies wait for the test")
            const component = Qt.createComponent(chatFlow.screenUrl)
            compare(component.status, Component.Ready, component.errorString())
            screen = createTemporaryObject(component, root, {
                routeParams: { conversationId: chatFlow.conversationId },
                width: root.width,
                height: root.height
            })
            verify(screen !== null)
            tryCompare(controller(), "phase", ChatScreenController.Ready, 15000)
            verify(findChild(screen, "chatTitle").text !== "")
            verify(findChild(screen, "privateBanner").visible, "the private chat says it is private")
        }

        function test_chatEndToEnd() {
            // 1. Click into the field, type, Enter.
            mouseClick(field())
            verify(field().activeFocus, "a click puts the cursor in the field")
            const greeting = "Good morning Dezo, the tide is out"
            type(greeting)
            const greetingKey = pressEnterToSend(greeting)
            const greetingRow = rowOf(greetingKey)
            const greetingBubble = findChild(greetingRow, "bubble")
            verify(findChild(greetingRow, "messageText").text.indexOf(greeting) >= 0)
            const greetingAvatar = findChild(greetingRow, "avatar")
            verify(greetingAvatar.x > greetingBubble.mapToItem(greetingRow, 0, 0).x + greetingBubble.width &&
                   greetingAvatar.x + greetingAvatar.width > greetingRow.width - 20,
                   "the user's own bubble sits on the right, the avatar beside it")
            verify(field().activeFocus, "the field keeps the cursor after sending")
            const echo = awaitAnswer(greetingKey, "the greeting")
            verify(findChild(echo, "messageText").visible === false && findChild(echo, "markdownMessage").visible,
                   "the agent's text is drawn as markdown")

            // 2. A picture: attached, uploaded while it waits in the composer, sent with the button.
            composer().addFiles([chatFlow.pictureUrl])
            tryVerify(() => findChild(screen, "composerImage") !== null && findChild(screen, "composerImage").visible,
                      2000, "the picture waits in the composer")
            tryVerify(() => composer().canSend, 15000, "the picture uploads")
            mouseClick(findChild(screen, "sendButton"))
            tryVerify(() => composer().images.count === 0, 10000, "sending takes the picture out of the composer")
            testClock.advance(outboxWindowMs)
            tryVerify(() => newestRow(d => !d.pending && d.isMine && d.messageType === "IMAGE") !== null, 10000,
                      "the picture comes back as the user's image message")
            const imageRow = newestRow(d => !d.pending && d.isMine && d.messageType === "IMAGE")
            const imageKey = imageRow.rowData.key
            const imageBubble = findChild(imageRow, "imageBubble")
            verify(imageBubble.visible)
            // 320 × 240 fits the 200 × 280 box at 200 × 150.
            compare(imageBubble.width, 200)
            compare(imageBubble.height, 150)
            const picture = pictureIn(imageBubble)
            verify(picture !== null)
            tryCompare(picture, "status", Image.Ready, 10000, "the row's picture loads")
            compare(picture.sourceSize.width, chatFlow.pictureSize.width)
            compare(picture.sourceSize.height, chatFlow.pictureSize.height)
            // The address the service gave the upload serves the same picture.
            const url = imageRow.rowData.payload.image.url
            verify(url.indexOf(chatFlow.serviceUrl + "/oss/") === 0, "served by the service: " + url)
            served.source = url
            tryCompare(served, "status", Image.Ready, 10000, "the service serves the picture back")
            compare(served.sourceSize.width, chatFlow.pictureSize.width)
            compare(served.sourceSize.height, chatFlow.pictureSize.height)
            const praise = awaitAnswer(imageKey, "the picture")
            verify(praise.rowData.text.indexOf("lovely picture") >= 0, praise.rowData.text)

            // 3. Quote the agent's answer and reply to it: the quote bar, then the quote under the reply.
            rightClick(findChild(praise, "bubble"))
            tryVerify(() => sheet().visible, 2000, "the menu opens")
            verify(findChild(sheet(), "menuCopy") !== null, "Copy for a text")
            verify(findChild(sheet(), "menuRecall") === null, "no Unsend on the agent's message")
            const quoteEntry = findChild(sheet(), "menuQuote")
            verify(quoteEntry !== null && quoteEntry.visible)
            mouseClick(quoteEntry)
            verify(!sheet().visible)
            const quoteBar = findChild(screen, "quoteBar")
            tryVerify(() => quoteBar.visible, 2000, "the composer shows the quote")
            compare(findChild(quoteBar, "quoteName").text, praise.rowData.senderName)
            compare(findChild(quoteBar, "quotePreview").text, praise.rowData.text)
            tryVerify(() => field().activeFocus, 2000, "Quote puts the cursor in the field")
            const reply = "We should hang it by the window"
            type(reply)
            const replyKey = pressEnterToSend(reply)
            verify(!quoteBar.visible, "the quote went out with the reply")
            const replyRow = rowOf(replyKey)
            verify(replyRow.rowData.hasQuote)
            const quoteBlock = findChild(replyRow, "quoteBlock")
            verify(quoteBlock.visible, "the reply shows its quote")
            compare(findChild(quoteBlock, "quoteText").text, praise.rowData.senderName + ": " + praise.rowData.text)
            const replyBubble = findChild(replyRow, "bubble")
            verify(quoteBlock.mapToItem(replyRow, 0, 0).y >= replyBubble.mapToItem(replyRow, 0, 0).y + replyBubble.height,
                   "the quote sits under the bubble")
            awaitAnswer(replyKey, "the reply")

            // 4. Unsend the reply: the menu, the confirmation, then the notice in its place.
            choose(findChild(rowOf(replyKey), "bubble"), "menuRecall")
            const confirm = findChild(screen, "recallConfirm")
            verify(confirm.visible, "Unsend asks first")
            compare(rowOf(replyKey).rowData.rowKind, "message", "nothing is unsent before the answer")
            mouseClick(findChild(confirm, "recallConfirmButton"))
            verify(!confirm.visible)
            tryVerify(() => rowOf(replyKey) !== null && rowOf(replyKey).rowData.rowKind === "system", 10000,
                      "the reply turns into the recall notice")
            const notice = rowOf(replyKey)
            compare(findChild(notice, "noticeText").text, I18n.t("chat.recalledByMe"))
            verify(!findChild(notice, "bubble").visible, "no bubble is left")
            const reedit = findChild(notice, "reeditButton")
            tryVerify(() => reedit.visible, 2000, "the notice offers Re-edit")
            compare(reedit.text, I18n.t("chat.recallReedit"))

            // 5. Re-edit puts the text back into the field, cursor at the end; it is extended and sent.
            mouseClick(reedit)
            compare(field().text, reply)
            compare(field().cursorPosition, reply.length)
            tryVerify(() => field().activeFocus, 2000, "Re-edit puts the cursor in the field")
            const request = reply + " - send me a markdown list"
            type(" - send me a markdown list")
            const requestKey = pressEnterToSend(request)
            verify(!rowOf(requestKey).rowData.hasQuote, "the quote went with the unsent reply only")

            // 6. The agent's markdown answer, laid out: bold heading, numbered and bulleted lists,
            //    inline code and a link, no markdown marks left in what is drawn.
            const answer = awaitAnswer(requestKey, "the markdown request")
            verify(answer.rowData.blocks.length > 0)
            const markdown = findChild(answer, "markdownMessage")
            verify(markdown.visible)
            verify(!findChild(answer, "messageText").visible)
            const bubble = findChild(answer, "bubble")
            compare(bubble.width, Math.floor(answer.width * 0.78), "block markdown takes the full bubble width")
            const texts = richTextItems(markdown)
            verify(texts.length > 0, "the answer is drawn as rich text")
            let laid = { plainText: "", bold: [], italic: [], code: [], numbered: [], numberMarkers: [], bullets: [], links: [] }
            for (const text of texts) {
                verify(text.height > 0 && text.contentWidth > 0)
                const block = chatFlow.richText(text.text)
                laid.plainText += block.plainText + "\n"
                for (const part of ["bold", "italic", "code", "numbered", "numberMarkers", "bullets", "links"])
                    laid[part] = laid[part].concat(block[part])
            }
            verify(laid.bold.some(b => b.indexOf("Here is what I can do") === 0), "bold heading: " + laid.bold)
            compare(laid.numberMarkers, ["1.", "2.", "3."])
            verify(laid.numbered[0].indexOf("Chat with you") === 0, laid.numbered[0])
            compare(laid.bullets.length, 2)
            verify(laid.bullets[0].indexOf("In a group, write") === 0, laid.bullets[0])
            verify(laid.italic.indexOf("card") >= 0, "emphasis: " + laid.italic)
            verify(laid.code.some(c => c.indexOf("@") === 0), "inline code: " + laid.code)
            compare(laid.links, ["https://kiwa.example.com/help"])
            for (const mark of ["**", "`", "](", "\n- ", "\n1. "])
                verify(laid.plainText.indexOf(mark) < 0, "no \"" + mark + "\" in " + laid.plainText)
            verify(laid.plainText.indexOf("the Kiwa help page") >= 0)
        }
    }
}
