/*
 * Turns JSON values into compact text appended to one byte buffer. append() picks a writer by
 * value type and calls itself for array elements and object members, while strings and numbers go
 * to their own helpers. An output line holds its fields in a vector instead of a QJsonObject,
 * whose keys come out sorted, so render() can write them in the order they were added.
 */
#include "scenario/OutputLine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cstdio>
#include <cmath>

namespace velmor::scenario {

namespace {

// Escapes byte by byte over the UTF-8 form. Bytes of multi-byte characters are 0x80 or above, so
// they can't match a quote, backslash or control code and are copied unchanged. The cast to
// unsigned char matters: where char is signed, such a byte would be negative and fall under the c
// < 0x20 test.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendNumber(QByteArray& out, double d)
{
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no infinities; never produced by the system's own values
        return;
    }
    char buf[64];
    // Whole values below 2^53 in size are printed through long long, so 100000.0 gives 100000,
    // where to_chars on the double would choose the shorter 1e+05. The size limit also keeps the
    // cast in range.
    if (d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        out.append(buf, static_cast<int>(r.ptr - buf));
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, static_cast<int>(r.ptr - buf));
}

void append(QByteArray& out, const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    case QJsonValue::Bool: out += v.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // toInteger gives 0 for a number with a fraction, so 2.5 goes on to appendNumber; a real 0
        // takes the same way and prints as 0.
        const qint64 i = v.toInteger(0);
        // Integers beyond 2^53 keep their exact digits.
        if (static_cast<double>(i) == d && i != 0) {
            out += QByteArray::number(i);
        } else {
            appendNumber(out, d);
        }
        break;
    }
    case QJsonValue::String: appendString(out, v.toString()); break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& e : v.toArray()) {
            if (!first) out += ',';
            first = false;
            append(out, e);
        }
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject o = v.toObject();
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first) out += ',';
            first = false;
            appendString(out, it.key());
            out += ':';
            append(out, it.value());
        }
        out += '}';
        break;
    }
    }
}

} // namespace

QByteArray jsonText(const QJsonValue& value)
{
    QByteArray out;
    append(out, value);
    return out;
}

OutputLine::OutputLine(const QString& kind) { fields.emplace_back(QStringLiteral("kind"), kind); }

OutputLine& OutputLine::add(const QString& key, const QJsonValue& value)
{
    // A key added again has its value replaced in place, so it keeps its first position and
    // appears once.
    for (auto& [k, v] : fields) {
        if (k == key) {
            v = value;
            return *this;
        }
    }
    fields.emplace_back(key, value);
    return *this;
}

bool OutputLine::contains(const QString& key) const
{
    for (const auto& [k, v] : fields) {
        if (k == key) return true;
    }
    return false;
}

QByteArray OutputLine::render(double t) const
{
    QByteArray out = "{\"t\":";
    out += QByteArray::number(t, 'f', 3);
    for (const auto& [key, value] : fields) {
        out += ',';
        appendString(out, key);
        out += ':';
        append(out, value);
    }
    out += '}';
    return out;
}

} // namespace velmor::scenario
