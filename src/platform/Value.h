#pragma once
#include "platform/Geometry.h"
#include "platform/ax/Element.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace velmor::platform {

class Value;
using ValueArray = std::vector<Value>;
using ValueDict = std::map<QString, Value>;

// A date: seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    double secondsSinceReference = 0;
    bool operator==(const Date&) const = default;
};

// An accessibility error carried inside an attribute answer (a multi-attribute read).
struct AxErrorValue {
    int code = 0;
    bool operator==(const AxErrorValue&) const = default;
};

// The typed variant behind every dictionary-shaped answer of the platform: window info, Spaces,
// accessibility values, property lists, defaults. Readers succeed only for the matching kind; a
// number reads as an integer only when exactly representable (5.0 reads as 5, 5.5 does not);
// strings, bools and numbers never read as each other. A mistyped value therefore reads as missing.
class Value {
public:
    enum class Kind { none, boolean, integer, real, string, data, date, array, dictionary, element, point, size, rect, axError };

    Value() = default;
    Value(bool b) : v(b) {}
    Value(int i) : v(Int{i, false}) {}
    Value(long i) : v(Int{static_cast<int64_t>(i), false}) {}
    Value(long long i) : v(Int{static_cast<int64_t>(i), false}) {}
    Value(unsigned u) : v(Int{static_cast<int64_t>(u), false}) {}
    Value(unsigned long u) : v(Int{static_cast<int64_t>(u), true}) {}
    Value(unsigned long long u) : v(Int{static_cast<int64_t>(u), true}) {}
    Value(double d) : v(d) {}
    Value(const char* s) : v(QString::fromUtf8(s)) {}
    Value(const QString& s) : v(s) {}
    Value(const QByteArray& d) : v(d) {}
    Value(Date d) : v(d) {}
    Value(ValueArray a) : v(std::make_shared<const ValueArray>(std::move(a))) {}
    Value(ValueDict d) : v(std::make_shared<const ValueDict>(std::move(d))) {}
    Value(const ax::Element& e) : v(e) {}
    Value(ServerPoint p) : v(p) {}
    Value(Size s) : v(s) {}
    Value(ServerRect r) : v(r) {}
    Value(AxErrorValue e) : v(e) {}

    Kind kind() const { return static_cast<Kind>(v.index()); }
    bool isNone() const { return kind() == Kind::none; }
    bool isNumber() const { return kind() == Kind::integer || kind() == Kind::real; }

    std::optional<bool> asBool() const;
    std::optional<int64_t> asInt64() const;
    std::optional<uint64_t> asUInt64() const;
    std::optional<int32_t> asInt32() const;
    std::optional<uint32_t> asUInt32() const;
    std::optional<double> asDouble() const;
    std::optional<QString> asString() const;
    std::optional<QByteArray> asData() const;
    std::optional<Date> asDate() const;
    const ValueArray* asArray() const;
    const ValueDict* asDict() const;
    // The dictionary itself, shared rather than copied; null when this is not a dictionary.
    std::shared_ptr<const ValueDict> sharedDict() const;
    std::optional<ax::Element> asElement() const;
    std::optional<ServerPoint> asPoint() const;
    std::optional<Size> asSize() const;
    std::optional<ServerRect> asRect() const;
    std::optional<AxErrorValue> asAxError() const;

    // Dictionary member, or a none value when this is not a dictionary or the key is absent.
    const Value& operator[](const QString& key) const;
    const Value& operator[](const char* key) const { return (*this)[QString::fromLatin1(key)]; }

    bool operator==(const Value& other) const;

    // A compact JSON-like rendering for logs, dumps and test failures.
    QString debugString() const;

private:
    struct Int {
        int64_t value = 0;
        bool isUnsigned = false; // value holds the bits of a uint64
        bool operator==(const Int&) const = default;
    };
    std::variant<std::monostate, bool, Int, double, QString, QByteArray, Date, std::shared_ptr<const ValueArray>,
                 std::shared_ptr<const ValueDict>, ax::Element, ServerPoint, Size, ServerRect, AxErrorValue>
        v;
};

// A dictionary, or none, whose copies share one set of entries. Card lists are copied whole several
// times a session and their window-server dictionaries are never changed in place, so a copy costs a
// reference, not every entry. Read-only: a new dictionary replaces the shared one.
class SharedValueDict {
public:
    SharedValueDict() = default;
    SharedValueDict(std::nullopt_t) {}
    SharedValueDict(ValueDict dict) : entries(std::make_shared<const ValueDict>(std::move(dict))) {}
    // The dictionary `value` holds, shared with it; none when it holds no dictionary.
    static SharedValueDict of(const Value& value);

    bool has_value() const { return entries != nullptr; }
    explicit operator bool() const { return has_value(); }
    const ValueDict& operator*() const { return *entries; }
    const ValueDict* operator->() const { return entries.get(); }
    void reset() { entries.reset(); }

private:
    std::shared_ptr<const ValueDict> entries;
};

} // namespace velmor::platform
