/*
 * Converts between platform values and JSON by walking both structures recursively. Script text
 * goes through parseJson and then valueFromJson; stored or posted values go out through
 * valueToJson, which typedValueToJson wraps with a type name. The two directions are not mirror
 * images: data, dates, elements and geometry go out as objects, and such an object read back
 * becomes an ordinary dictionary.
 */
#include "scenario/ValueJson.h"

#include "scenario/ScriptError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace velmor::scenario {

using platform::Value;

Value valueFromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    case QJsonValue::Bool: return Value(json.toBool());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // The bound lies just under the largest 64-bit integer, about 9.223e18, so the conversion
        // cannot overflow. Thus 3.0 becomes the integer 3, while 2.5 and 1e19 stay doubles.
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return Value(static_cast<long long>(json.toInteger()));
        return Value(d);
    }
    case QJsonValue::String: return Value(json.toString());
    case QJsonValue::Array: {
        platform::ValueArray a;
        for (const QJsonValue& e : json.toArray()) a.push_back(valueFromJson(e));
        return Value(std::move(a));
    }
    case QJsonValue::Object: {
        platform::ValueDict d;
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) d.emplace(it.key(), valueFromJson(it.value()));
        return Value(std::move(d));
    }
    }
    return {};
}

QJsonValue parseJson(const QString& text, const QString& what)
{
    // Wrapped in an array so that scalars parse too.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    // The size test matters because of the added brackets: "1,2" would parse as two elements and
    // an empty text as none, and both must be refused.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        throw ScriptError(QStringLiteral("%1 is not JSON: %2").arg(what, text));
    }
    return doc.array().at(0);
}

QJsonValue valueToJson(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::none: return QJsonValue::Null;
    case Value::Kind::boolean: return *value.asBool();
    case Value::Kind::integer:
        // A value that does not fit a signed integer is read as unsigned and written as a double,
        // which is exact only up to 2^53 and rounds larger values that need more bits.
        if (auto i = value.asInt64()) return static_cast<qint64>(*i);
        return static_cast<double>(*value.asUInt64());
    case Value::Kind::real: return *value.asDouble();
    case Value::Kind::string: return *value.asString();
    case Value::Kind::data: return QJsonObject{{"data", QString::fromLatin1(value.asData()->toBase64())}};
    case Value::Kind::date: return QJsonObject{{"date", value.asDate()->secondsSinceReference}};
    case Value::Kind::array: {
        QJsonArray a;
        for (const Value& e : *value.asArray()) a.append(valueToJson(e));
        return a;
    }
    case Value::Kind::dictionary: {
        QJsonObject o;
        for (const auto& [k, v] : *value.asDict()) o.insert(k, valueToJson(v));
        return o;
    }
    case Value::Kind::element: {
        const ax::Element e = *value.asElement();
        return QJsonObject{{"element", QJsonObject{{"pid", e.pid()}, {"id", static_cast<qint64>(e.elementId())}}}};
    }
    case Value::Kind::point: {
        const auto p = *value.asPoint();
        return QJsonObject{{"x", p.x}, {"y", p.y}};
    }
    case Value::Kind::size: {
        const auto s = *value.asSize();
        return QJsonObject{{"width", s.width}, {"height", s.height}};
    }
    case Value::Kind::rect: {
        const auto r = *value.asRect();
        return QJsonObject{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
    }
    case Value::Kind::axError: return QJsonObject{{"axError", value.asAxError()->code}};
    }
    return QJsonValue::Null;
}

QJsonValue typedValueToJson(const Value& value)
{
    // Indexed by the numeric value of Value::Kind, so the names must stay in the order of that
    // enum. A kind added there needs its name at the same position here, or later kinds are
    // mislabelled and the last one reads past the end.
    static const char* const kTypeNames[] = {"none", "bool",  "int",    "double", "string", "data",  "date",
                                             "array", "dictionary", "element", "point", "size", "rect", "axError"};
    const QString type = QLatin1String(kTypeNames[static_cast<int>(value.kind())]);
    if (value.kind() == Value::Kind::data) {
        const QByteArray bytes = *value.asData();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        // Bytes that do not parse to an object or array, such as plain text, fall through to
        // base64, so no data is lost from the dump.
        if (error.error == QJsonParseError::NoError && (doc.isArray() || doc.isObject())) {
            return QJsonObject{{"type", type}, {"json", doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object())}};
        }
        return QJsonObject{{"type", type}, {"base64", QString::fromLatin1(bytes.toBase64())}};
    }
    return QJsonObject{{"type", type}, {"value", valueToJson(value)}};
}

} // namespace velmor::scenario
