// Sign-in: one-time codes by phone and e-mail, sign-in, rotating refresh, deactivation.

#include "common.h"
#include "database.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"
#include "tokens.h"
#include "user_store.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>

namespace kiwa::service {

namespace {

// A leading '+' is dropped before checks, and `fallback` applies only when the value is empty
// after that. The length and digit rule then applies to the fallback as well.
QString digitsParam(const RequestContext& ctx, const QString& name, int minLen, int maxLen, const QString& fallback = {}) {
    QString v = ctx.req.queryValue(name).trimmed();
    if (v.startsWith(u'+')) v.remove(0, 1);
    if (v.isEmpty()) v = fallback;
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    if (v.size() < minLen || v.size() > maxLen || !digits.match(v).hasMatch())
        throw ApiError::badRequest(u"query parameter '%1' must be %2 to %3 digits"_s.arg(name).arg(minLen).arg(maxLen));
    return v;
}

QString phoneKey(const RequestContext& ctx) {
    // With no `areaCode`, "86" is used, so phone "12345" gives key "phone:+86:12345".
    const QString area = digitsParam(ctx, u"areaCode"_s, 1, 4, u"86"_s);
    const QString phone = digitsParam(ctx, u"phoneNumber"_s, 5, 15);
    return u"phone:+%1:%2"_s.arg(area, phone);
}

QString emailKey(const RequestContext& ctx) {
    // `normalizeEmail` returns empty for anything it rejects, which becomes a 400 here.
    const QString email = normalizeEmail(ctx.req.queryValue(u"email"_s));
    if (email.isEmpty()) throw ApiError::badRequest(u"query parameter 'email' must be an e-mail address"_s);
    return u"email:"_s + email;
}

void sendCode(Services& s, const QString& loginKey) {
    // The demo seed always uses the configured code. Otherwise a six-digit code from 100000 to
    // 999999 is drawn, because the upper bound is exclusive.
    QString code = s.config.seed == u"demo"_s ? s.config.demoOtp
                                              : QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    // A new code replaces any earlier one for the key and resets the attempt counter, so resending
    // also lifts the five-attempt lock.
    s.db->exec(u"INSERT INTO otps (login_key, code, expires_at, attempts) VALUES (?, ?, ?, 0) "
               u"ON CONFLICT(login_key) DO UPDATE SET code = excluded.code, expires_at = excluded.expires_at, attempts = 0"_s,
               {loginKey, code, s.clock.nowS() + s.config.otpTtlS});
    // The latest code per key and the latest key are also kept in memory on `Services`.
    s.lastOtpByKey.insert(loginKey, code);
    s.lastOtpKey = loginKey;
    const QString shown = loginKey.section(u':', 1).replace(u':', u' ');
    std::printf("kiwa-service: one-time code for %s is %s\n", qPrintable(shown), qPrintable(code));
    std::fflush(stdout);
}

QJsonObject loginResponse(Services& s, const QString& userNo, bool isNewUser) {
    // Every sign-in and refresh answers with this shape, including a new access token, a new
    // refresh token and the user's space cards.
    return {{u"status"_s, u"LOGIN_COMPLETED"_s},
            {u"userNo"_s, userNo},
            {u"accessToken"_s, s.tokens->issueAccessToken(userNo)},
            {u"refreshToken"_s, s.tokens->issueRefreshToken(userNo)},
            {u"isNewUser"_s, isNewUser},
            {u"spaces"_s, s.spaces->cards(userNo)}};
}

QJsonObject verifyCode(Services& s, const QString& loginKey, const QString& otpRaw) {
    const QString otp = otpRaw.trimmed();
    // The format is checked before any lookup, so a malformed code does not count as an attempt.
    static const QRegularExpression digits(u"^[0-9]{4,8}$"_s);
    if (!digits.match(otp).hasMatch()) throw ApiError::badRequest(u"query parameter 'otp' must be 4 to 8 digits"_s);
    return s.inTransaction([&] {
        const auto row = s.db->one(u"SELECT code, expires_at, attempts FROM otps WHERE login_key = ?"_s, {loginKey});
        if (!row) throw ApiError::biz(400, u"no code was sent to this address; request a new one"_s);
        // A code expiring this very second is still accepted, because only `expires_at` earlier
        // than now is rejected.
        if (row->value(1).toLongLong() < s.clock.nowS()) throw ApiError::biz(400, u"the code has expired; request a new one"_s);
        // After five wrong tries, even the right code is refused until a new one is sent.
        if (row->value(2).toInt() >= 5) throw ApiError::biz(400, u"too many wrong codes; request a new one"_s);
        if (row->value(0).toString() != otp) {
            // Counted outside the rolled-back transaction: committed now.
            s.db->exec(u"UPDATE otps SET attempts = attempts + 1 WHERE login_key = ?"_s, {loginKey});
            // The mismatch is returned rather than thrown so that the transaction commits the
            // increment; `verifyOrThrow` turns this marker into the error.
            return QJsonObject{{u"__wrong"_s, true}};
        }
        // Deleting the row makes each code single-use.
        s.db->exec(u"DELETE FROM otps WHERE login_key = ?"_s, {loginKey});
        bool created = false;
        // Sets `created` when the login key had no user yet, which becomes `isNewUser`.
        const QString userNo = s.users->findOrCreate(loginKey, &created);
        return loginResponse(s, userNo, created);
    });
}

QJsonObject verifyOrThrow(Services& s, const QString& loginKey, const QString& otp) {
    QJsonObject r = verifyCode(s, loginKey, otp);
    if (r.contains(u"__wrong"_s)) throw ApiError::biz(400, u"wrong code"_s);
    return r;
}

}  // namespace

void registerAuthApi(Services& s) {
    Router& r = *s.router;
    r.add("POST", u"/api/auth/send-otp"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        sendCode(s, phoneKey(ctx));
        return QJsonValue::Null;
    });
    r.add("POST", u"/api/auth/verify-otp"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        return verifyOrThrow(s, phoneKey(ctx), ctx.req.queryValue(u"otp"_s));
    });
    r.add("POST", u"/api/auth/send-email-otp"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        sendCode(s, emailKey(ctx));
        return QJsonValue::Null;
    });
    r.add("POST", u"/api/auth/verify-email-otp"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        return verifyOrThrow(s, emailKey(ctx), ctx.req.queryValue(u"otp"_s));
    });
    const auto social = [](RequestContext& ctx) -> QJsonValue {
        // The body is parsed first so that a malformed body gets its own error instead of this
        // one.
        ctx.body();  // a malformed body is still answered as such
        throw ApiError::biz(400, u"social sign-in is not available on the local service; use a one-time code"_s);
    };
    r.add("POST", u"/api/auth/apple-login"_s, Access::Public, social);
    r.add("POST", u"/api/auth/google-login"_s, Access::Public, social);
    r.add("POST", u"/api/auth/refresh-access-token"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        const QString token = reqString(ctx.body(), u"refreshToken"_s, 512);
        return s.inTransaction([&] {
            // Spending the token and issuing the replacement share one transaction, so a failure
            // in either undoes both.
            const QString userNo = s.tokens->spendRefreshToken(token);
            return loginResponse(s, userNo, false);
        });
    });
    r.add("POST", u"/api/me/deactivate"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.inTransaction([&] {
            // Leaving all spaces and deactivating are committed together. Live connections are
            // dropped only after the commit.
            s.spaces->leaveAll(ctx.userNo);
            s.users->deactivate(ctx.userNo);
        });
        s.hub->dropConnections(ctx.userNo);
        return QJsonValue::Null;
    });
}

}  // namespace kiwa::service
