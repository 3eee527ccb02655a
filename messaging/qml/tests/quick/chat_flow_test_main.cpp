// The world behind tst_chat_flow.qml: a kiwa-service whose agent answers within milliseconds, the demo
// person Mika signed in, the screen stores and the chat environment over a real WebSocket. The QML side
// gets the context properties the chat screens read, plus
//   testClock  the virtual clock the chat's timers run on (the outbox window, the agent's reply hold):
//              testClock.advance(ms) moves it on, so the test never sleeps through them;
//   chatFlow   the private agent chat to open, the route's screen, a picture to send and two probes.
// Everything is torn down (the service stopped) in cleanupTestCase.

#include "chat_world.h"
#include "messaging/agent/agent_typing_store.h"
#include "screen_registry.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kiwa_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_MessagingPlugin)

using namespace Qt::StringLiterals;
using kiwa::testing::ChatWorld;
using kiwa::testing::ClientScreens;
using kiwa::testing::ServiceFixture;

namespace {

class TestClock : public QObject {
    Q_OBJECT
public:
    explicit TestClock(kiwa::core::VirtualClock& clock)
        : m_clock(clock) {}
    Q_INVOKABLE void advance(int ms) { m_clock.advance(ms); }

private:
    kiwa::core::VirtualClock& m_clock;
};

// What the QML test opens and sends, and what it cannot see through the items alone.
class ChatFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString setupError MEMBER setupError CONSTANT)
    Q_PROPERTY(QString conversationId MEMBER conversationId CONSTANT)
    Q_PROPERTY(QUrl screenUrl MEMBER screenUrl CONSTANT)
    Q_PROPERTY(QString serviceUrl MEMBER serviceUrl CONSTANT)
    Q_PROPERTY(QUrl pictureUrl MEMBER pictureUrl CONSTANT)
    Q_PROPERTY(QSize pictureSize MEMBER pictureSize CONSTANT)

public:
    QString setupError, conversationId, serviceUrl;
    QUrl screenUrl, pictureUrl;
    QSize pictureSize;
    kiwa::messaging::ChatEnvironment* environment = nullptr;
    ServiceFixture* service = nullptr;

    // Closed, the service's agent announces its replies but posts none until it opens again: the
    // announcement and the reply then reach the chat in that order however loaded the machine is (the
    // reply is fetched over HTTP, the announcement comes over the socket).
    Q_INVOKABLE bool setAgentGate(bool open) {
        return service && service->call("POST", u"/__test/agent-gate"_s, {{u"open"_s, open}}).status == 200;
    }

    // The agent's answer has arrived and is held back under "typing" until the virtual clock moves on.
    Q_INVOKABLE bool holdingAgentReply() const {
        return environment && environment->agent().isHolding(conversationId);
    }

    // Qt's HTML reader gives <code> the "monospace" family rather than the fixed-pitch flag.
    static bool monospace(const QTextCharFormat& format) {
        if (format.fontFixedPitch())
            return true;
        const QStringList families = format.fontFamilies().toStringList();
        return std::any_of(families.cbegin(), families.cend(), [](const QString& family) {
            return family == u"monospace"_s || family.contains(u"courier"_s, Qt::CaseInsensitive);
        });
    }

    // How Qt's rich-text engine (the one a Text item with Text.RichText draws with) lays out `html`:
    // the plain text, bold, italic and monospace runs, the items of numbered and bulleted lists with
    // their markers, and link targets.
    Q_INVOKABLE QVariantMap richText(const QString& html) const {
        QTextDocument doc;
        doc.setHtml(html);
        QStringList bold, italic, code, numbered, numberMarkers, bullets, links;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            if (QTextList* list = block.textList()) {
                if (list->format().style() == QTextListFormat::ListDecimal) {
                    numbered << block.text();
                    numberMarkers << list->itemText(block);
                } else {
                    bullets << block.text();
                }
            }
            QString boldRun, italicRun, codeRun;
            auto flush = [](QString& run, QStringList& into) {
                if (!run.trimmed().isEmpty())
                    into << run.trimmed();
                run.clear();
            };
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (format.fontWeight() >= QFont::Bold)
                    boldRun += fragment.text();
                else
                    flush(boldRun, bold);
                if (format.fontItalic())
                    italicRun += fragment.text();
                else
                    flush(italicRun, italic);
                if (monospace(format))
                    codeRun += fragment.text();
                else
                    flush(codeRun, code);
                if (format.isAnchor() && !links.contains(format.anchorHref()))
                    links << format.anchorHref();
            }
            flush(boldRun, bold);
            flush(italicRun, italic);
            flush(codeRun, code);
        }
        return {{u"plainText"_s, doc.toPlainText()},
                {u"bold"_s, bold},
                {u"italic"_s, italic},
                {u"code"_s, code},
                {u"numbered"_s, numbered},
                {u"numberMarkers"_s, numberMarkers},
                {u"bullets"_s, bullets},
                {u"links"_s, links}};
    }
};

} // namespace

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        // Nothing the chat writes (prepared pictures, caches) lands in the real home folder.
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_dir.filePath(QString::fromLatin1(variable)).toUtf8());

        // The agent starts its reply and answers a few milliseconds after each message.
        m_service = std::make_unique<ServiceFixture>(
            QStringList{u"--agent-think-ms"_s, u"20"_s, u"--agent-delay-ms"_s, u"20"_s});
        if (!m_service->ok()) {
            m_flow.setupError = u"kiwa-service did not start: "_s + m_service->output();
            return;
        }
        m_client = std::make_unique<ClientScreens>(*m_service, u"13800138000"_s, m_clock,
                                                   kiwa::testing::ClientWorldOptions{.desktopShell = true});
        m_chat = std::make_unique<ChatWorld>(*m_client);
        if (!m_chat->ok()) {
            m_flow.setupError = m_chat->error;
            return;
        }

        m_flow.conversationId = m_chat->dmId;
        m_flow.environment = m_chat->environment;
        m_flow.service = m_service.get();
        m_flow.serviceUrl = m_service->baseUrl();
        m_flow.screenUrl =
            kiwa::frame::navigation::ScreenRegistry().screenFor(u"/chat/dm/[conversationId]"_s);
        m_flow.pictureSize = QSize(320, 240);
        QImage picture(m_flow.pictureSize, QImage::Format_RGB32);
        picture.fill(QColor(0x5B, 0xA4, 0xC9));
        QPainter painter(&picture);
        painter.fillRect(QRect(40, 150, 240, 60), QColor(0xF5, 0xCB, 0x5C));
        painter.end();
        const QString path = m_dir.filePath(u"reef.png"_s);
        if (!picture.save(path)) {
            m_flow.setupError = u"could not write the picture to send"_s;
            return;
        }
        m_flow.pictureUrl = QUrl::fromLocalFile(path);
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(u"chatFlow"_s, &m_flow);
        context->setContextProperty(u"testClock"_s, &m_testClock);
        if (m_chat && m_chat->ok())
            m_client->publish(*engine);
    }

    void cleanupTestCase() {
        m_flow.environment = nullptr;
        m_flow.service = nullptr;
        m_chat.reset();
        m_client.reset();
        m_service.reset();
    }

private:
    QTemporaryDir m_dir;
    kiwa::core::VirtualClock m_clock{QDateTime::currentMSecsSinceEpoch()};
    TestClock m_testClock{m_clock};
    ChatFlow m_flow;
    std::unique_ptr<ServiceFixture> m_service;
    std::unique_ptr<ClientScreens> m_client;
    std::unique_ptr<ChatWorld> m_chat;
};

// QUICK_TEST_MAIN_WITH_SETUP would also record this file's build folder, an absolute path that makes
// the file miss the compiler cache in every new checkout; ctest hands the QML files over with -input.
int main(int argc, char** argv) {
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "kiwa_chat_flow", nullptr, &setup);
}

#include "chat_flow_test_main.moc"
