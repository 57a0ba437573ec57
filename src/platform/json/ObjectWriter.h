#pragma once
// Builds one JSON object of a stored record the way the platform's default JSON encoder writes it:
// UUIDs as upper-case strings, dates as seconds since 2001-01-01 00:00:00 UTC, an absent optional
// left out (never null). Plain value type, used on any thread.

#include "platform/Value.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <optional>

namespace velmor::json {

class ObjectWriter {
public:
    ObjectWriter& set(const QString& key, const QString& value);
    ObjectWriter& set(const QString& key, const char* value) { return set(key, QString::fromUtf8(value)); }
    ObjectWriter& set(const QString& key, bool value);
    ObjectWriter& set(const QString& key, double value);
    ObjectWriter& set(const QString& key, const QUuid& value);
    ObjectWriter& set(const QString& key, platform::Date value);
    // A nested value (an object or array built by the caller).
    ObjectWriter& set(const QString& key, const QJsonValue& value);

    template <std::integral T>
        requires(!std::same_as<T, bool>)
    ObjectWriter& set(const QString& key, T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            // JSON's integers here are 64-bit signed; larger values can only travel as doubles.
            if (value > static_cast<uint64_t>(INT64_MAX)) return set(key, static_cast<double>(value));
        }
        fields.insert(key, QJsonValue(static_cast<qint64>(value)));
        return *this;
    }

    // Written only when it holds a value.
    template <class T>
    ObjectWriter& set(const QString& key, const std::optional<T>& value)
    {
        if (value) set(key, *value);
        return *this;
    }

    const QJsonObject& object() const { return fields; }

private:
    QJsonObject fields;
};

} // namespace velmor::json
