#pragma once

// Failures as values (design.md §4): every call that can fail returns Result<T>, which holds either
// the value or an Error. No exception crosses the Qt event loop.

#include <QJsonValue>
#include <QString>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kiwa::core {

// What went wrong, as the request outcome classifies it ("errorKind") plus record validation.
enum class ErrorKind {
    Network,    // no response arrived at all
    Http,       // a response arrived under a non-2xx status and could not be used
    Biz,        // a 2xx response whose envelope carries a non-zero code
    Malformed,  // a 2xx response whose body is not JSON or not an envelope
    Validation, // a record failed its schema
};

// "network", "http", "biz", "malformed", "validation".
QString errorKindName(ErrorKind kind);

// One failure. An ApiResponseError is an Error whose `code` is set: the envelope's non-zero
// code, with its `message` ("request failed" when the envelope had none) and its `data`.
struct Error {
    ErrorKind kind = ErrorKind::Network;
    QString message;
    std::optional<qint64> code;    // set exactly for an ApiResponseError
    QJsonValue data;               // the envelope's data, or validation details ({"path": ...})
    std::optional<int> httpStatus; // the HTTP status when a response arrived

    bool isApiResponseError() const { return code.has_value(); }
    // "ApiResponseError" or "Error", the error name callers test.
    QString name() const;
    // For logs: "biz 43001 (HTTP 200): recall window passed".
    QString toString() const;

    static Error apiResponse(qint64 code, const QString& message, const QJsonValue& data);
    static Error network(const QString& message);
    static Error malformed(const QString& message);
    static Error validation(const QString& message, const QString& path = {});
};

// Either a T or an Error. A default-constructed Result holds the Error {Network, "no result"}, so
// that QCoro::waitFor (which default-constructs its result) can be used in tests.
template <typename T> class [[nodiscard]] Result {
public:
    using value_type = T;

    Result()
        : m_(Error{ErrorKind::Network, QStringLiteral("no result")}) {}
    Result(const T& value)
        : m_(std::in_place_index<1>, value) {}
    Result(T&& value)
        : m_(std::in_place_index<1>, std::move(value)) {}
    Result(Error error)
        : m_(std::in_place_index<0>, std::move(error)) {}

    bool ok() const { return m_.index() == 1; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<1>(m_); }
    T& value() & { return std::get<1>(m_); }
    T&& value() && { return std::get<1>(std::move(m_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Error& error() const { return std::get<0>(m_); }

    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

    // Result<U> from f(value), or the same error.
    template <typename F> auto map(F&& f) const& -> Result<std::invoke_result_t<F, const T&>> {
        if (!ok())
            return error();
        return f(value());
    }

private:
    std::variant<Error, T> m_;
};

template <> class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default; // success
    Result(Error error)
        : m_(std::move(error)) {}

    static Result success() { return {}; }

    bool ok() const { return !m_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_; }

private:
    std::optional<Error> m_;
};

} // namespace kiwa::core
