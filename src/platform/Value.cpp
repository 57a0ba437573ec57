/*
 * Implements the typed readers of a variant: a reader looks for its own alternative and answers
 * nullopt or a null pointer for another kind. Numbers are the exception, since integers and
 * doubles convert into each other where the value allows. The 32-bit readers narrow the 64-bit
 * ones, and arrays and dictionaries are lent out as pointers into shared, immutable storage.
 * Lookup, comparison and rendering build on these readers.
 */
#include "platform/Value.h"

#include <cmath>
#include <limits>

namespace velmor::platform {

namespace {
// Lookups that fail return a reference to this object, so it needs static lifetime. It also lets a
// chained lookup run on through a missing key, since indexing a none value gives none again.
const Value kNone;

// A double reads as an integer only when it holds one exactly.
std::optional<int64_t> exactInt(double d)
{
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is excluded because
    // int64 ends at 2^63 - 1, and casting an out-of-range double is undefined behaviour.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(d);
}
} // namespace

std::optional<bool> Value::asBool() const
{
    if (auto b = std::get_if<bool>(&v)) return *b;
    return std::nullopt;
}

std::optional<int64_t> Value::asInt64() const
{
    if (auto i = std::get_if<Int>(&v)) {
        // An unsigned number of 2^63 or more has its top bit set and so looks negative here; int64
        // cannot hold it.
        if (i->isUnsigned && i->value < 0) return std::nullopt;
        return i->value;
    }
    if (auto d = std::get_if<double>(&v)) return exactInt(*d);
    return std::nullopt;
}

std::optional<uint64_t> Value::asUInt64() const
{
    if (auto i = std::get_if<Int>(&v)) {
        // Undoes the storage cast: the largest uint64 is kept as -1 and comes back unchanged.
        if (i->isUnsigned) return static_cast<uint64_t>(i->value);
        if (i->value < 0) return std::nullopt;
        return static_cast<uint64_t>(i->value);
    }
    if (auto d = std::get_if<double>(&v)) {
        // The limit is 2^64, the first double too large for the cast below.
        if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < 0 || *d >= 18446744073709551616.0) return std::nullopt;
        return static_cast<uint64_t>(*d);
    }
    return std::nullopt;
}

std::optional<int32_t> Value::asInt32() const
{
    auto i = asInt64();
    // A whole double passes as well: 7.0 reads as 7, while 2147483648 is one past the maximum and
    // gives nullopt.
    if (!i || *i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(*i);
}

std::optional<uint32_t> Value::asUInt32() const
{
    auto i = asUInt64();
    if (!i || *i > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(*i);
}

std::optional<double> Value::asDouble() const
{
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<Int>(&v)) {
        // Integers beyond 2^53 may be rounded, so unlike the integer readers this one accepts a
        // loss of precision. The unsigned cast keeps large uint64 values from turning negative.
        return i->isUnsigned ? static_cast<double>(static_cast<uint64_t>(i->value)) : static_cast<double>(i->value);
    }
    return std::nullopt;
}

std::optional<QString> Value::asString() const
{
    if (auto s = std::get_if<QString>(&v)) return *s;
    return std::nullopt;
}

std::optional<QByteArray> Value::asData() const
{
    if (auto d = std::get_if<QByteArray>(&v)) return *d;
    return std::nullopt;
}

std::optional<Date> Value::asDate() const
{
    if (auto d = std::get_if<Date>(&v)) return *d;
    return std::nullopt;
}

const ValueArray* Value::asArray() const
{
    // The pointer is borrowed: it is good only while this value, or another one sharing the array,
    // still holds it.
    if (auto a = std::get_if<std::shared_ptr<const ValueArray>>(&v)) return a->get();
    return nullptr;
}

const ValueDict* Value::asDict() const
{
    if (auto d = std::get_if<std::shared_ptr<const ValueDict>>(&v)) return d->get();
    return nullptr;
}

std::shared_ptr<const ValueDict> Value::sharedDict() const
{
    if (auto d = std::get_if<std::shared_ptr<const ValueDict>>(&v)) return *d;
    return nullptr;
}

SharedValueDict SharedValueDict::of(const Value& value)
{
    SharedValueDict shared;
    shared.entries = value.sharedDict();
    return shared;
}

std::optional<ax::Element> Value::asElement() const
{
    if (auto e = std::get_if<ax::Element>(&v)) return *e;
    return std::nullopt;
}

std::optional<ServerPoint> Value::asPoint() const
{
    if (auto p = std::get_if<ServerPoint>(&v)) return *p;
    return std::nullopt;
}

std::optional<Size> Value::asSize() const
{
    if (auto s = std::get_if<Size>(&v)) return *s;
    return std::nullopt;
}

std::optional<ServerRect> Value::asRect() const
{
    if (auto r = std::get_if<ServerRect>(&v)) return *r;
    return std::nullopt;
}

std::optional<AxErrorValue> Value::asAxError() const
{
    if (auto e = std::get_if<AxErrorValue>(&v)) return *e;
    return std::nullopt;
}

const Value& Value::operator[](const QString& key) const
{
    const ValueDict* d = asDict();
    if (!d) return kNone;
    auto it = d->find(key);
    return it == d->end() ? kNone : it->second;
}

bool Value::operator==(const Value& other) const
{
    // Kinds must match first, so integer 5 and real 5.0 are unequal although both read as 5.
    if (v.index() != other.v.index()) return false;
    // Comparing shared pointers would compare addresses, so the contents are compared instead,
    // recursing into nested values.
    if (auto a = asArray()) return *a == *other.asArray();
    if (auto d = asDict()) return *d == *other.asDict();
    return v == other.v;
}

QString Value::debugString() const
{
    // The kind is the variant's index cast to the enum, so the enumerators must stay in the order
    // of the variant's alternatives.
    switch (kind()) {
    case Kind::none: return QStringLiteral("null");
    case Kind::boolean: return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::integer: {
        const Int& i = std::get<Int>(v);
        return i.isUnsigned ? QString::number(static_cast<uint64_t>(i.value)) : QString::number(i.value);
    }
    // Seventeen significant digits are enough to tell any two doubles apart.
    case Kind::real: return QString::number(std::get<double>(v), 'g', 17);
    case Kind::string: return QLatin1Char('"') + std::get<QString>(v) + QLatin1Char('"');
    case Kind::data: return QStringLiteral("<data %1>").arg(QString::fromLatin1(std::get<QByteArray>(v).toBase64()));
    case Kind::date: return QStringLiteral("<date %1>").arg(std::get<Date>(v).secondsSinceReference, 0, 'f', 3);
    case Kind::array: {
        QStringList parts;
        for (const Value& e : *asArray()) parts << e.debugString();
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case Kind::dictionary: {
        QStringList parts;
        // The map iterates in key order, so the text does not depend on the order of insertion.
        for (const auto& [k, e] : *asDict()) parts << QLatin1Char('"') + k + QStringLiteral("\":") + e.debugString();
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case Kind::element: {
        const auto& e = std::get<ax::Element>(v);
        return QStringLiteral("<element pid=%1 id=%2>").arg(e.pid()).arg(e.elementId());
    }
    case Kind::point: {
        auto p = std::get<ServerPoint>(v);
        return QStringLiteral("<point %1,%2>").arg(p.x).arg(p.y);
    }
    case Kind::size: {
        auto s = std::get<Size>(v);
        return QStringLiteral("<size %1x%2>").arg(s.width).arg(s.height);
    }
    case Kind::rect: {
        auto r = std::get<ServerRect>(v);
        return QStringLiteral("<rect %1,%2,%3,%4>").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
    }
    case Kind::axError: return QStringLiteral("<axError %1>").arg(std::get<AxErrorValue>(v).code);
    }
    return {};
}

} // namespace velmor::platform
