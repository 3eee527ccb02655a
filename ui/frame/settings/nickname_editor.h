#pragma once

#include "nickname_check.h"

#include <QObject>
#include <QString>

namespace kiwa::core {
class ProfileStore;
}

namespace kiwa::components {
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame {
}

namespace kiwa::frame::settings {

// The nickname editor of the profile screen. The value counts trimmed; Save is enabled when it is not
// empty, weighs at most 32, differs from the current name and no save runs. The service refusing the
// name (400) marks it rejected under the field; any other failure is a toast.
class NicknameEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool tooLong READ tooLong NOTIFY changed)
    Q_PROPERTY(bool rejected READ rejected NOTIFY changed)
    // The line under the field: the length limit or the rejection, else empty.
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    NicknameEditor(core::ProfileStore& profile, core::Clock& clock, NicknameChecker checker,
                   components::ToastStore& toast, QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool canSave() const;
    bool saving() const { return m_saving; }
    bool tooLong() const;
    bool rejected() const { return m_check.rejected(); }
    QString message() const;

    // Starts editing from the current name; until the user types, the field follows the stored name.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    // The new name was stored.
    void saved();

private:
    QCoro::Task<void> runSave(QString nickname);
    QString currentNickname() const;
    void followProfile();

    core::ProfileStore& m_profile;
    components::ToastStore& m_toast;
    NicknameCheck m_check;
    QString m_text;
    bool m_saving = false;
    bool m_edited = false; // the user typed since begin()
};

} // namespace kiwa::frame::settings
