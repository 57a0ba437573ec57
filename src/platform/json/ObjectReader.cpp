/*
 * Reads typed fields out of one JSON object and keeps the first failure as text. Every typed read
 * goes through field(), which settles missing and null values and answers none once the reader has
 * failed; the read functions then check the JSON type. The public required and optional forms are
 * thin wrappers that differ in the flag they pass and in how they answer none. Since a failed read
 * still returns something, results count only if ok() holds after the last read.
 */
#include "platform/json/ObjectReader.h"

#include <cmath>

namespace velmor::json {

namespace {
const QString kNilUuid = QStringLiteral("00000000-0000-0000-0000-000000000000");
} // namespace

// A value that is no object leaves the fields empty and fails with no key, so the message has no
// prefix.
ObjectReader::ObjectReader(const QJsonValue& value)
{
    if (value.isObject())
        fields = value.toObject();
    else
        fail(QString(), QStringLiteral("not an object"));
}

void ObjectReader::fail(const QString& key, const QString& why)
{
    // Later failures are dropped, so the message names the first cause. ok() tests this same text,
    // so a reason must not be empty.
    if (!failure.isEmpty()) return;
    failure = key.isEmpty() ? why : key + QStringLiteral(": ") + why;
}

// True for a key that holds null, though reading it answers none, and it still works after a
// failure.
bool ObjectReader::contains(const QString& key) const { return fields.contains(key); }

std::optional<QJsonValue> ObjectReader::field(const QString& key, bool required)
{
    if (!ok()) return std::nullopt;
    const QJsonValue v = fields.value(key);
    // An absent key comes back as undefined, not null, which lets a required read report the two
    // differently.
    if (v.isUndefined() || v.isNull()) {
        if (required) fail(key, v.isNull() ? QStringLiteral("null") : QStringLiteral("missing"));
        return std::nullopt;
    }
    return v;
}

std::optional<ObjectReader::Integral> ObjectReader::integral(const QString& key, bool required)
{
    auto v = field(key, required);
    if (!v) return std::nullopt;
    if (v->isDouble()) {
        // toInteger answers its default unless the number is an exact 64-bit integer, so two
        // different defaults tell "exact" from "not".
        const qint64 a = v->toInteger(0);
        // 2.0 gives 2 both times and passes; 1.5 gives 0 and then 1 and falls through.
        if (a == v->toInteger(1)) {
            // The lowest 64-bit value has no positive counterpart, so one is added before negating
            // and again after, in unsigned: -2^63 becomes 2^63 - 1, then 2^63.
            if (a < 0) return Integral{true, static_cast<uint64_t>(-(a + 1)) + 1};
            return Integral{false, static_cast<uint64_t>(a)};
        }
        // Above 2^63 the parser keeps a double; unsigned 64-bit fields still take it when exact.
        const double d = v->toDouble();
        // The bound is 2^64, the first value the cast could not hold. Negative numbers below -2^63
        // end up here and are refused.
        if (std::isfinite(d) && std::trunc(d) == d && d >= 0 && d < 18446744073709551616.0)
            return Integral{false, static_cast<uint64_t>(d)};
    }
    fail(key, QStringLiteral("not an integer"));
    return std::nullopt;
}

std::optional<QString> ObjectReader::optionalString(const QString& key) { return readString(key, false); }

QString ObjectReader::string(const QString& key) { return readString(key, true).value_or(QString()); }

// An empty string is a value like any other, even for a required key.
std::optional<QString> ObjectReader::readString(const QString& key, bool required)
{
    auto v = field(key, required);
    if (!v) return std::nullopt;
    if (!v->isString()) {
        fail(key, QStringLiteral("not a string"));
        return std::nullopt;
    }
    return v->toString();
}

std::optional<bool> ObjectReader::readBoolean(const QString& key, bool required)
{
    auto v = field(key, required);
    if (!v) return std::nullopt;
    if (!v->isBool()) {
        fail(key, QStringLiteral("not a bool"));
        return std::nullopt;
    }
    return v->toBool();
}

// Whole numbers pass too, as JSON has one number type.
std::optional<double> ObjectReader::readNumber(const QString& key, bool required)
{
    auto v = field(key, required);
    if (!v) return std::nullopt;
    if (!v->isDouble()) {
        fail(key, QStringLiteral("not a number"));
        return std::nullopt;
    }
    return v->toDouble();
}

std::optional<QUuid> ObjectReader::readUuid(const QString& key, bool required)
{
    auto text = readString(key, required);
    if (!text) return std::nullopt;
    // The 36-character form only (either case); braces or other spellings are not UUIDs here.
    const QUuid uuid = text->size() == 36 ? QUuid::fromString(*text) : QUuid();
    // A null QUuid means either a failed parse or the genuine nil UUID, so the text decides which
    // it was.
    if (uuid.isNull() && text->compare(kNilUuid, Qt::CaseInsensitive) != 0) {
        fail(key, QStringLiteral("not a UUID"));
        return std::nullopt;
    }
    return uuid;
}

std::optional<platform::Date> ObjectReader::readDate(const QString& key, bool required)
{
    auto seconds = readNumber(key, required);
    if (!seconds) return std::nullopt;
    // The number is stored as it stands, with no range check or conversion.
    return platform::Date{*seconds};
}

// The zero value answered on failure looks just like a stored one, such as false or 0; only ok()
// tells them apart.
bool ObjectReader::boolean(const QString& key) { return readBoolean(key, true).value_or(false); }
double ObjectReader::number(const QString& key) { return readNumber(key, true).value_or(0.0); }
QUuid ObjectReader::uuid(const QString& key) { return readUuid(key, true).value_or(QUuid()); }
platform::Date ObjectReader::date(const QString& key) { return readDate(key, true).value_or(platform::Date{}); }

// None covers an absent, null or mistyped value here; only the mistyped one fails the reader.
std::optional<bool> ObjectReader::optionalBoolean(const QString& key) { return readBoolean(key, false); }
std::optional<double> ObjectReader::optionalNumber(const QString& key) { return readNumber(key, false); }
std::optional<QUuid> ObjectReader::optionalUuid(const QString& key) { return readUuid(key, false); }
std::optional<platform::Date> ObjectReader::optionalDate(const QString& key) { return readDate(key, false); }

} // namespace velmor::json
