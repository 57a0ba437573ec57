#pragma once
// Reads one JSON object of a stored record with the platform's default JSON decoder's rules:
// unknown keys are ignored; a required key that is missing or null fails; a value of the wrong JSON
// type fails (a string never reads as a number, a number never as a bool, 1.5 never as an integer,
// while 2 and 2.0 both read as 2); an optional key that is missing or null reads as none.
//
// The reader remembers its first failure and answers zero values after it, so a record decoder
// reads every field in a row and checks ok() once at the end. Plain value type, any thread.

#include "platform/Value.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace velmor::json {

class ObjectReader {
public:
    // A value that is not an object fails the reader at once.
    explicit ObjectReader(const QJsonValue& value);
    explicit ObjectReader(const QJsonObject& object) : fields(object) {}

    bool ok() const { return failure.isEmpty(); }
    // The first failure ("keyCode: not an integer"), empty while ok().
    const QString& error() const { return failure; }
    // Fails the reader for a reason of the caller's (an unknown enumeration text, say).
    void fail(const QString& key, const QString& why);

    const QJsonObject& object() const { return fields; }
    bool contains(const QString& key) const;

    // Required fields: missing, null or mistyped fails the reader and answers a zero value.
    QString string(const QString& key);
    bool boolean(const QString& key);
    double number(const QString& key);
    QUuid uuid(const QString& key);
    platform::Date date(const QString& key);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    T integer(const QString& key)
    {
        return optionalInteger<T>(key, true).value_or(T{});
    }

    // Optional fields: missing or null is none; a mistyped value fails the reader.
    std::optional<QString> optionalString(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    std::optional<QUuid> optionalUuid(const QString& key);
    std::optional<platform::Date> optionalDate(const QString& key);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    std::optional<T> optionalInteger(const QString& key)
    {
        return optionalInteger<T>(key, false);
    }

private:
    // An integral JSON number as sign and magnitude, so every 64-bit type is range-checked alike.
    struct Integral {
        bool negative = false;
        uint64_t magnitude = 0;
    };

    // The value under key, or none when it is missing or null (which fails a required read).
    std::optional<QJsonValue> field(const QString& key, bool required);
    std::optional<Integral> integral(const QString& key, bool required);
    std::optional<QString> readString(const QString& key, bool required);
    std::optional<bool> readBoolean(const QString& key, bool required);
    std::optional<double> readNumber(const QString& key, bool required);
    std::optional<QUuid> readUuid(const QString& key, bool required);
    std::optional<platform::Date> readDate(const QString& key, bool required);

    template <std::integral T>
    std::optional<T> optionalInteger(const QString& key, bool required)
    {
        auto i = integral(key, required);
        if (!i) return std::nullopt;
        if (i->negative) {
            if constexpr (std::is_signed_v<T>) {
                const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1;
                if (i->magnitude <= limit) return static_cast<T>(-static_cast<int64_t>(i->magnitude - 1) - 1);
            }
        } else if (i->magnitude <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(i->magnitude);
        }
        fail(key, QStringLiteral("integer out of range"));
        return std::nullopt;
    }

    QJsonObject fields;
    QString failure;
};

} // namespace velmor::json
