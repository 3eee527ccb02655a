#pragma once
// The service's one source of "now". Tests move it forward through a test hook (never by sleeping),
// e.g. past the 2-minute recall window or an access token's expiry.

#include <QtGlobal>

namespace kiwa::service {

class Clock {
public:
    qint64 nowMs() const;
    qint64 nowS() const { return nowMs() / 1000; }
    void advance(qint64 ms) { offsetMs_ += ms; }
    qint64 offsetMs() const { return offsetMs_; }

private:
    qint64 offsetMs_ = 0;
};

}  // namespace kiwa::service
