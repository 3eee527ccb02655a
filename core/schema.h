#pragma once

// Record schemas: a small field-rule language that validates a JSON value into a typed struct and
// writes it back. One schema object per record:
//
//   struct ImLinkCheckResponse { bool allow = false; QJsonObject toJson() const; };
//   const Schema<ImLinkCheckResponse> imLinkCheckResponseSchema{{
//       req("allow", &ImLinkCheckResponse::allow),
//   }};
//   Result<ImLinkCheckResponse> r = imLinkCheckResponseSchema.parse(data);
//
// Presence: req (present and not null), opt (may be absent or null), nullOk (present, may be null),
// absentOk (may be absent, not null). A member of type std::optional<T> is empty when the field is
// absent or null; a plain member keeps its default. Value rules (Rule): trimmed non-empty strings
// (the trimmed text is kept), length limits, lower-case hex, enumerations ("A|B|C"), integers and
// bounds, epoch seconds → ISO-8601 text, numeric text → number.
//
// Member types and their JSON: QString (string), double (number), qint64 (integer number), bool,
// QJsonObject (any object), QJsonValue (anything), QJsonArray, QList<T> (array), QMap<QString, T>
// (object), and a nested record R with its Schema<R> (also QList<R>, QMap<QString, R>).
//
// Records are closed (unknown fields are dropped) unless the schema is made with Schema::open, whose
// record keeps unknown fields in its `QJsonObject extra` member and writes them back in toJson().
// A failure names the first offending field: Error kind Validation, the message ("Required",
// "Invalid epoch timestamp", ...) and data {"path": "items.3.conversationSeq"}.

#include "result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

namespace kiwa::core {

enum class Presence { Req, Opt, NullOk, AbsentOk };

// Constraints on a value (for lists and maps: on each element).
struct Rule {
    bool nonEmpty = false;       // strings: trimmed, at least one character left
    int maxLength = -1;          // strings, in UTF-16 units
    int exactLength = -1;        // strings
    bool lowerHex = false;       // strings: only 0-9 a-f
    const char* oneOf = nullptr; // strings: "A|B|C" (a single value is a literal)
    bool integer = false;        // numbers
    std::optional<double> gt, ge, le;
    bool epochSeconds = false; // QString members: a finite number is epoch seconds → ISO text (UTC, ms, "Z")
    bool numericText = false;  // number members: a numeric text is converted
};

// Where and why validation failed. `path` is filled innermost first while the failure travels up.
struct SchemaIssue {
    QString message;
    QStringList path;
    QString pathText() const; // "items.3.conversationSeq"
    Error toError() const;
};

// A value inside a parsed object or array, read in place (Qt 6.4's light reference) with its type
// looked up once.
class JsonItem {
public:
    explicit JsonItem(const QJsonValueConstRef& ref)
        : m_ref(ref)
        , m_type(ref.type()) {}
    QJsonValue::Type type() const { return m_type; }
    bool isNull() const { return m_type == QJsonValue::Null; }
    bool isBool() const { return m_type == QJsonValue::Bool; }
    bool isDouble() const { return m_type == QJsonValue::Double; }
    bool isString() const { return m_type == QJsonValue::String; }
    bool isArray() const { return m_type == QJsonValue::Array; }
    bool isObject() const { return m_type == QJsonValue::Object; }
    bool toBool() const { return m_ref.toBool(); }
    double toDouble() const { return m_ref.toDouble(); }
    QString toString() const { return m_ref.toString(); }
    QJsonObject toObject() const { return m_ref.toObject(); }
    QJsonArray toArray() const { return m_ref.toArray(); }
    QJsonValue toValue() const { return QJsonValue(m_ref); }

private:
    const QJsonValueConstRef& m_ref;
    QJsonValue::Type m_type;
};
using JsonRef = const JsonItem&;

// How one C++ value type is read from and written to JSON.
template <typename V> struct Codec {
    std::function<bool(JsonRef, V&, SchemaIssue&)> read;
    std::function<QJsonValue(const V&)> write;
};

namespace schema_detail {

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type { using type = T; };
template <typename T> struct Unwrap { using type = T; };
template <typename T> struct Unwrap<std::optional<T>> { using type = T; };
template <typename T> struct IsList : std::false_type {};
template <typename T> struct IsList<QList<T>> : std::true_type { using element = T; };
template <typename T> struct IsMap : std::false_type {};
template <typename T> struct IsMap<QMap<QString, T>> : std::true_type { using element = T; };

QString typeName(QJsonValue::Type t);
bool fail(SchemaIssue& issue, QString message);
bool expected(SchemaIssue& issue, const char* type, QJsonValue::Type got);

bool readString(JsonRef v, QString& out, const Rule& rule, SchemaIssue& issue);
bool readNumber(JsonRef v, double& out, const Rule& rule, SchemaIssue& issue);
bool readInteger(JsonRef v, qint64& out, const Rule& rule, SchemaIssue& issue);
bool readBool(JsonRef v, bool& out, SchemaIssue& issue);

// The codec of a scalar or plain JSON member type under a rule.
template <typename V> Codec<V> scalarCodec(const Rule& rule) {
    Codec<V> c;
    if constexpr (std::is_same_v<V, QString>) {
        c.read = [rule](JsonRef v, QString& out, SchemaIssue& i) { return readString(v, out, rule, i); };
        c.write = [](const QString& s) { return QJsonValue(s); };
    } else if constexpr (std::is_same_v<V, double>) {
        c.read = [rule](JsonRef v, double& out, SchemaIssue& i) { return readNumber(v, out, rule, i); };
        c.write = [](double d) { return QJsonValue(d); };
    } else if constexpr (std::is_same_v<V, qint64>) {
        c.read = [rule](JsonRef v, qint64& out, SchemaIssue& i) { return readInteger(v, out, rule, i); };
        c.write = [](qint64 n) { return QJsonValue(n); };
    } else if constexpr (std::is_same_v<V, bool>) {
        c.read = [](JsonRef v, bool& out, SchemaIssue& i) { return readBool(v, out, i); };
        c.write = [](bool b) { return QJsonValue(b); };
    } else if constexpr (std::is_same_v<V, QJsonObject>) {
        c.read = [](JsonRef v, QJsonObject& out, SchemaIssue& i) {
            if (!v.isObject())
                return expected(i, "object", v.type());
            out = v.toObject();
            return true;
        };
        c.write = [](const QJsonObject& o) { return QJsonValue(o); };
    } else if constexpr (std::is_same_v<V, QJsonArray>) {
        c.read = [](JsonRef v, QJsonArray& out, SchemaIssue& i) {
            if (!v.isArray())
                return expected(i, "array", v.type());
            out = v.toArray();
            return true;
        };
        c.write = [](const QJsonArray& a) { return QJsonValue(a); };
    } else if constexpr (std::is_same_v<V, QJsonValue>) {
        c.read = [](JsonRef v, QJsonValue& out, SchemaIssue&) {
            out = v.toValue();
            return true;
        };
        c.write = [](const QJsonValue& v) { return v; };
    } else {
        static_assert(sizeof(V) == 0, "no codec for this member type: give it a schema");
    }
    return c;
}

template <typename E, typename Read>
bool readArray(const QJsonArray& array, QList<E>& out, const Read& read, SchemaIssue& issue) {
    out.clear();
    out.reserve(array.size());
    qsizetype i = 0;
    for (auto it = array.constBegin(); it != array.constEnd(); ++it, ++i) {
        if (!read(JsonItem(*it), out.emplaceBack(), issue)) {
            issue.path.append(QString::number(i));
            return false;
        }
    }
    return true;
}

template <typename E> Codec<QList<E>> listCodec(Codec<E> element) {
    Codec<QList<E>> c;
    c.read = [element](JsonRef v, QList<E>& out, SchemaIssue& issue) {
        if (!v.isArray())
            return expected(issue, "array", v.type());
        return readArray(v.toArray(), out, element.read, issue);
    };
    c.write = [element](const QList<E>& list) {
        QJsonArray array;
        for (const E& e : list)
            array.append(element.write(e));
        return QJsonValue(array);
    };
    return c;
}

template <typename E> Codec<QMap<QString, E>> mapCodec(Codec<E> element) {
    Codec<QMap<QString, E>> c;
    c.read = [element](JsonRef v, QMap<QString, E>& out, SchemaIssue& issue) {
        if (!v.isObject())
            return expected(issue, "object", v.type());
        const QJsonObject object = v.toObject();
        out.clear();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            E item{};
            if (!element.read(JsonItem(it.value()), item, issue)) {
                issue.path.append(it.key());
                return false;
            }
            out.insert(it.key(), std::move(item));
        }
        return true;
    };
    c.write = [element](const QMap<QString, E>& map) {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), element.write(it.value()));
        return QJsonValue(object);
    };
    return c;
}

// The codec of a member type: scalars with the rule, lists and maps of them element-wise.
template <typename V> Codec<V> defaultCodec(const Rule& rule) {
    if constexpr (IsList<V>::value)
        return listCodec(defaultCodec<typename IsList<V>::element>(rule));
    else if constexpr (IsMap<V>::value)
        return mapCodec(defaultCodec<typename IsMap<V>::element>(rule));
    else
        return scalarCodec<V>(rule);
}

} // namespace schema_detail

template <typename S> class Schema {
public:
    // One field of the record: its JSON name, presence, and how the member is read and written.
    struct Field {
        QLatin1String name;
        Presence presence = Presence::Req;
        std::function<bool(S&, JsonRef, SchemaIssue&)> read; // value present and not null
        std::function<void(S&)> clear;                       // absent or null
        std::function<void(const S&, QJsonObject&, QLatin1String)> write;
    };

    // A closed record (at most 64 fields).
    Schema(std::initializer_list<Field> fields)
        : m_fields(fields) {
        Q_ASSERT(m_fields.size() <= 64);
    }
    // An open record: S has a `QJsonObject extra` member that keeps the unknown fields.
    static Schema open(std::initializer_list<Field> fields) {
        Schema s(fields);
        s.m_open = true;
        return s;
    }

    bool isOpen() const { return m_open; }

    Result<S> parse(const QJsonValue& value) const {
        S out{};
        SchemaIssue issue;
        if (!parseInto(value, out, issue))
            return issue.toError();
        return out;
    }

    bool parseInto(const QJsonValue& value, S& out, SchemaIssue& issue) const {
        if (!value.isObject())
            return schema_detail::expected(issue, "object", value.type());
        return parseObject(value.toObject(), out, issue);
    }

    bool parseInto(JsonRef value, S& out, SchemaIssue& issue) const {
        if (!value.isObject())
            return schema_detail::expected(issue, "object", value.type());
        return parseObject(value.toObject(), out, issue);
    }

    // One pass over the object's entries (Qt 6.4's keyed lookup costs several slow key comparisons per
    // field; reading each key once is cheaper), then the absent fields.
    bool parseObject(const QJsonObject& object, S& out, SchemaIssue& issue) const {
        quint64 seen = 0;
        if constexpr (requires { out.extra; }) {
            if (m_open)
                out.extra = QJsonObject();
        }
        for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
            const QString key = it.key();
            const int index = indexOf(key);
            if (index < 0) {
                if constexpr (requires { out.extra; }) {
                    if (m_open)
                        out.extra.insert(key, it.value());
                }
                continue;
            }
            seen |= quint64(1) << index;
            const Field& f = m_fields[std::size_t(index)];
            const QJsonValueConstRef ref = it.value();
            const JsonItem item(ref);
            if (item.isNull()) {
                if (f.presence != Presence::Opt && f.presence != Presence::NullOk) {
                    issue.message = QStringLiteral("Expected a value, received null");
                    issue.path.append(key);
                    return false;
                }
                f.clear(out);
                continue;
            }
            if (!f.read(out, item, issue)) {
                issue.path.append(key);
                return false;
            }
        }
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (seen & (quint64(1) << i))
                continue;
            const Field& f = m_fields[i];
            if (f.presence != Presence::Opt && f.presence != Presence::AbsentOk) {
                issue.message = QStringLiteral("Required");
                issue.path.append(QString(f.name));
                return false;
            }
            f.clear(out);
        }
        return true;
    }

    QJsonObject toJson(const S& value) const {
        QJsonObject object;
        if constexpr (requires { value.extra; }) {
            if (m_open)
                object = value.extra;
        }
        for (const Field& f : m_fields)
            f.write(value, object, f.name);
        return object;
    }

    // The codec of this record, for nesting in other schemas.
    Codec<S> codec() const {
        const Schema* self = this;
        Codec<S> c;
        c.read = [self](JsonRef v, S& out, SchemaIssue& issue) { return self->parseInto(v, out, issue); };
        c.write = [self](const S& s) { return QJsonValue(self->toJson(s)); };
        return c;
    }

private:
    int indexOf(const QString& key) const {
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.size() == key.size() && key == m_fields[i].name)
                return int(i);
        return -1;
    }

    std::vector<Field> m_fields;
    bool m_open = false;
};

// A top-level list of records (the batch of messages, the sticker catalogue).
template <typename R> class ListSchema {
public:
    explicit ListSchema(const Schema<R>& element)
        : m_element(&element) {}
    Result<QList<R>> parse(const QJsonValue& value) const {
        QList<R> out;
        SchemaIssue issue;
        if (!value.isArray()) {
            schema_detail::expected(issue, "array", value.type());
            return issue.toError();
        }
        const Schema<R>* element = m_element;
        auto read = [element](JsonRef v, R& r, SchemaIssue& i) { return element->parseInto(v, r, i); };
        if (!schema_detail::readArray(value.toArray(), out, read, issue))
            return issue.toError();
        return out;
    }
    QJsonArray toJson(const QList<R>& list) const {
        return schema_detail::listCodec(m_element->codec()).write(list).toArray();
    }

private:
    const Schema<R>* m_element;
};

namespace schema_detail {

template <typename S, typename M, typename V>
typename Schema<S>::Field makeField(const char* name, Presence presence, M S::*member, Codec<V> codec) {
    static_assert(std::is_same_v<typename Unwrap<M>::type, V>, "codec does not match the member type");
    typename Schema<S>::Field f;
    f.name = QLatin1String(name);
    f.presence = presence;
    if constexpr (IsOptional<M>::value) {
        f.read = [member, read = codec.read](S& s, JsonRef v, SchemaIssue& issue) {
            V value{};
            if (!read(v, value, issue))
                return false;
            s.*member = std::move(value);
            return true;
        };
        f.clear = [member](S& s) { (s.*member).reset(); };
        f.write = [member, write = codec.write, presence](const S& s, QJsonObject& o, QLatin1String n) {
            if (s.*member)
                o.insert(n, write(*(s.*member)));
            else if (presence == Presence::NullOk)
                o.insert(n, QJsonValue::Null);
        };
    } else {
        f.read = [member, read = codec.read](S& s, JsonRef v, SchemaIssue& issue) {
            return read(v, s.*member, issue);
        };
        f.clear = [](S&) {};
        f.write = [member, write = codec.write](const S& s, QJsonObject& o, QLatin1String n) {
            o.insert(n, write(s.*member));
        };
    }
    return f;
}

template <typename S, typename M>
typename Schema<S>::Field ruleField(const char* name, Presence presence, M S::*member, const Rule& rule) {
    using V = typename Unwrap<M>::type;
    return makeField<S, M, V>(name, presence, member, defaultCodec<V>(rule));
}

template <typename S, typename M, typename R>
typename Schema<S>::Field schemaField(const char* name, Presence presence, M S::*member,
                                      const Schema<R>& schema) {
    using V = typename Unwrap<M>::type;
    if constexpr (std::is_same_v<V, R>)
        return makeField<S, M, V>(name, presence, member, schema.codec());
    else if constexpr (std::is_same_v<V, QList<R>>)
        return makeField<S, M, V>(name, presence, member, listCodec(schema.codec()));
    else if constexpr (std::is_same_v<V, QMap<QString, R>>)
        return makeField<S, M, V>(name, presence, member, mapCodec(schema.codec()));
    else
        static_assert(sizeof(V) == 0, "member is neither R, QList<R> nor QMap<QString, R>");
}

} // namespace schema_detail

// Field builders, one per presence; the third argument is a Rule or the Schema of a nested record.
#define KIWA_SCHEMA_PRESENCE(fn, presence)                                                                   \
    template <typename S, typename M>                                                                        \
    typename Schema<S>::Field fn(const char* name, M S::*member, const Rule& rule = Rule()) {                \
        return schema_detail::ruleField(name, presence, member, rule);                                       \
    }                                                                                                        \
    template <typename S, typename M, typename R>                                                            \
    typename Schema<S>::Field fn(const char* name, M S::*member, const Schema<R>& schema) {                  \
        return schema_detail::schemaField(name, presence, member, schema);                                   \
    }
KIWA_SCHEMA_PRESENCE(req, Presence::Req)
KIWA_SCHEMA_PRESENCE(opt, Presence::Opt)
KIWA_SCHEMA_PRESENCE(nullOk, Presence::NullOk)
KIWA_SCHEMA_PRESENCE(absentOk, Presence::AbsentOk)
#undef KIWA_SCHEMA_PRESENCE

} // namespace kiwa::core
