#pragma once

#include "clock.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace kiwa::frame::settings {

inline constexpr qint64 NICKNAME_CHECK_DEBOUNCE_MS = 400;

// Asks the service whether a name is acceptable; true only when it is.
using NicknameChecker = std::function<QCoro::Task<core::Result<bool>>(QString nickname)>;

// The check while typing: 400 ms after the last change of a non-blank trimmed value the service is
// asked about it. Only the answer for the latest value counts, and a failed check never marks a name
// rejected (the save will tell). `rejected` belongs to the value it was given for, so typing on
// clears it at once.
class NicknameCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool rejected READ rejected NOTIFY rejectedChanged)
public:
    NicknameCheck(core::Clock& clock, NicknameChecker checker, QObject* parent = nullptr);

    // The field's text changed.
    void setValue(const QString& text);
    // The service refused this value on save.
    void markRejected(const QString& text);
    // Forgets the value, the pending check and any rejection.
    void reset();

    bool rejected() const;

Q_SIGNALS:
    void rejectedChanged();

private:
    QCoro::Task<void> check(QString value, quint64 generation);
    void setRejectedValue(const QString& value);

    core::Timer m_debounce;
    NicknameChecker m_checker;
    QString m_value; // trimmed
    QString m_rejectedValue;
    bool m_hasRejection = false;
    quint64 m_generation = 0;
};

} // namespace kiwa::frame::settings
