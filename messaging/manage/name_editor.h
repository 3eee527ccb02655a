#pragma once

// The name editor behind FieldEditSheet: the text being edited, its weighted length against the
// limit, the service's verdict on the name (asked NAME_CHECK_DELAY_MS after each change; only the
// answer for the latest text counts), and the save through the action the opener gave.
//
//   editor.open({title, hint, initial, maximum, overLimitText}, [](QString name) { return save(name); });
//   editor.setText(u"..."_s);   // from the field
//   editor.save();              // closes on success; 400 → rejected; else errorText

#include "core/clock.h"
#include "core/result.h"
#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace kiwa::core {
class HttpClient;
}

namespace kiwa::messaging::manage {

struct NameEditorSetup {
    QString title;
    QString hint;
    QString initial;
    int maximum = 32;
    QString overLimitText;
};

using NameSubmit = std::function<QCoro::Task<core::Result<void>>(QString name)>;

class NameEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(int maximum READ maximum NOTIFY changed)
    Q_PROPERTY(int length READ length NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)
    Q_PROPERTY(QString overLimitText READ overLimitText NOTIFY changed)
    Q_PROPERTY(bool rejected READ rejected NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    NameEditor(core::HttpClient& http, core::Clock& clock, core::TextLookup translate,
               QObject* parent = nullptr);

    void open(NameEditorSetup setup, NameSubmit submit);
    Q_INVOKABLE void close();
    void setText(const QString& text);
    Q_INVOKABLE void save();

    bool visible() const { return m_visible; }
    QString title() const { return m_setup.title; }
    QString hint() const { return m_setup.hint; }
    QString text() const { return m_text; }
    int maximum() const { return m_setup.maximum; }
    int length() const;
    bool overLimit() const { return length() > m_setup.maximum; }
    QString overLimitText() const { return m_setup.overLimitText; }
    bool rejected() const { return m_rejected; }
    bool saving() const { return m_saving; }
    bool canSave() const;
    QString errorText() const { return m_errorText; }

Q_SIGNALS:
    void changed();
    void saved(const QString& name);

private:
    static QCoro::Task<void> check(QPointer<NameEditor> self, QString name, quint64 generation);
    static QCoro::Task<void> runSave(QPointer<NameEditor> self, QString name, quint64 session);

    core::HttpClient& m_http;
    core::Timer m_checkDelay;
    core::TextLookup m_translate;
    NameEditorSetup m_setup;
    NameSubmit m_submit;
    QString m_text;
    bool m_visible = false;
    bool m_rejected = false;
    bool m_saving = false;
    QString m_errorText;
    quint64 m_textGeneration = 0; // one per change of the text: older check answers are dropped
    quint64 m_session = 0;        // one per opening: a save finishing after a reopen does nothing
};

} // namespace kiwa::messaging::manage
