/*
 * Gives the current wall-clock time in milliseconds, shifted by the test offset.
 */
#include "clock.h"

#include <QDateTime>

namespace kiwa::service {

qint64 Clock::nowMs() const { return QDateTime::currentMSecsSinceEpoch() + offsetMs_; }

}  // namespace kiwa::service
