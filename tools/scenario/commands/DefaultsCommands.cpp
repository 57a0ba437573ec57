// The standard user defaults: the script writes typed values, and `dump defaults` shows what is
// stored with its type.

#include "platform/defaults/Defaults.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"

#include <QJsonObject>

namespace velmor::scenario {

namespace {

// The type word alone decides what is stored: the text 1 becomes a boolean, an integer, a double
// or a string depending on it. Nothing is guessed from the text, and text that does not fit the
// type is an error.
platform::Value typedValue(const QString& type, const QString& text)
{
    const QString what = QStringLiteral("defaults set %1").arg(type);
    if (type == QLatin1String("bool")) return ScriptLine::toBool(text, what);
    // The cast fixes the integer type that the Value is built from, whatever integer type
    // toInteger returns.
    if (type == QLatin1String("int")) return static_cast<long long>(ScriptLine::toInteger(text, what));
    if (type == QLatin1String("double")) return ScriptLine::toNumber(text, what);
    if (type == QLatin1String("string")) return text;
    if (type == QLatin1String("data64")) {
        // Without the abort option Qt skips characters outside the alphabet and would store other
        // bytes than the script meant. Text beyond Latin-1 is caught as well, because toLatin1
        // turns it into "?", which is not a base64 character.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw ScriptError(QStringLiteral("%1: \"%2\" is not base64").arg(what, text));
        return *decoded;
    }
    // Stores the parsed structure, so {"a":1} becomes a dictionary; jsondata below stores the same
    // text as raw bytes.
    if (type == QLatin1String("json")) return valueFromJson(parseJson(text, what));
    // The text as it is, even when it is not valid JSON: scripts use that to store a corrupt list.
    if (type == QLatin1String("jsondata")) return text.toUtf8();
    throw ScriptError(QStringLiteral("defaults set: unknown type \"%1\" (bool|int|double|string|data64|json|jsondata)").arg(type));
}

const CommandRegistrar defaultsCommand("defaults", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("set"), QStringLiteral("remove")});
    // The global domain holds the keyboard's settings ("InitialKeyRepeat", "KeyRepeat").
    const bool global = line.optionalChoice(QStringLiteral("domain"), {QStringLiteral("global")}).has_value();
    // The only accepted value is "global", so its presence is all that matters. This branch writes
    // to the global domain and leaves ctx.scriptDefaultsWrite alone. The word limits count the
    // subcommand: set KEY TYPE VALUE is 4, remove KEY is 2.
    if (global) {
        line.allowOnly({QStringLiteral("domain")}, {}, sub == QLatin1String("set") ? 4 : 2);
        if (sub == QLatin1String("set")) {
            if (line.words.size() != 4) throw ScriptError(QStringLiteral("defaults set: expected KEY TYPE VALUE"));
            defaults::globalDomain().set(line.words[1], typedValue(line.words[2], line.words[3]));
        } else {
            if (line.words.size() != 2) throw ScriptError(QStringLiteral("defaults remove: expected KEY"));
            defaults::globalDomain().remove(line.words[1]);
        }
        return;
    }
    if (sub == QLatin1String("set")) {
        line.allowOnly({}, {}, 4);
        if (line.words.size() != 4) throw ScriptError(QStringLiteral("defaults set: expected KEY TYPE VALUE"));
        const QString key = line.words[1];
        // Converted before the marker below is set, so a bad type or value throws while the marker
        // is still clear.
        const platform::Value value = typedValue(line.words[2], line.words[3]);
        // Names the key for just as long as the write runs, so code called from inside
        // defaults::set can tell the script's own write from others. It has to be set before the
        // call and cleared after it.
        ctx.scriptDefaultsWrite = key;
        defaults::set(key, value);
        ctx.scriptDefaultsWrite.reset();
    } else {
        line.allowOnly({}, {}, 2);
        if (line.words.size() != 2) throw ScriptError(QStringLiteral("defaults remove: expected KEY"));
        // A removal is marked in the same way as a write.
        ctx.scriptDefaultsWrite = line.words[1];
        defaults::remove(line.words[1]);
        ctx.scriptDefaultsWrite.reset();
    }
});

// {"values":{KEY:{"type":…,"value":…}}}; with keys named, a missing key shows as null.
const DumpRegistrar defaultsDump("defaults", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    // The limit is the line's own word count, so any number of keys may follow, while named
    // options are still refused.
    line.allowOnly({}, {}, static_cast<int>(line.words.size()));
    // Reads the application domain, not the global one that domain=global writes to.
    const auto stored = defaults::applicationDomain().snapshot();
    QJsonObject values;
    if (line.words.size() > 1) {
        // Starts at 1 because words[0] is "defaults" itself. With only A stored, `dump defaults A
        // B` gives A with its type and value, and B as null. A key named twice appears once, since
        // insert replaces.
        for (int i = 1; i < line.words.size(); ++i) {
            auto it = stored.find(line.words[i]);
            values.insert(line.words[i], it == stored.end() ? QJsonValue(QJsonValue::Null) : typedValueToJson(it->second));
        }
    } else {
        for (const auto& [key, value] : stored) values.insert(key, typedValueToJson(value));
    }
    out.add(QStringLiteral("values"), values);
});

} // namespace

} // namespace velmor::scenario
