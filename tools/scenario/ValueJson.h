#pragma once
// Platform values in the runner's JSON, both ways: script arguments (a defaults value, a
// notification's object and userInfo) come in as JSON, and every value the system stores or posts
// goes out as JSON.

#include "platform/Value.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>

namespace velmor::scenario {

// null → none; a number → an integer when it is whole and fits, else a double; objects → dictionaries.
platform::Value valueFromJson(const QJsonValue& json);
// Parses any JSON text (a scalar too); throws ScriptError naming `what` when it is not JSON.
QJsonValue parseJson(const QString& text, const QString& what);

// none → null; data → {"data":"<base64>"}; a date → {"date":seconds since 2001}; an element →
// {"element":{"pid":…,"id":…}}; points, sizes and rects → objects of their fields; an AX error →
// {"axError":code}.
QJsonValue valueToJson(const platform::Value& value);

// A stored value with its kind, as the defaults dump shows it: {"type":"bool","value":true}; data
// that holds JSON text (an object or array) shows as {"type":"data","json":…}, other data as
// {"type":"data","base64":…}.
QJsonValue typedValueToJson(const platform::Value& value);

// Flags and masks as hex text: "0x100000".
inline QString hexText(uint64_t v) { return QStringLiteral("0x%1").arg(v, 0, 16); }

// A JSON key or argument name from a literal.
inline QString key(const char* k) { return QString::fromLatin1(k); }

// A set or list of integers (pids, window numbers) as a JSON array, in its own order.
template <class Numbers>
QJsonArray numbers(const Numbers& all)
{
    QJsonArray out;
    for (const auto& n : all) out.append(static_cast<qint64>(n));
    return out;
}

} // namespace velmor::scenario
