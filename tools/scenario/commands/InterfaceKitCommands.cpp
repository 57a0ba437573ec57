// The interface kit: `color from-hex TEXT` and `color to-hex r=… g=… b=… [a=1]`, the two colour
// conversions as the settings rows and the panel views call them.

#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "ui-kit/Color.h"

#include <QJsonArray>

#include <cmath>

namespace velmor::scenario {

namespace {

// Turns a colour text into components or components into a hexadecimal text, and writes each
// answer as one `result` line. The registered handler branches on the subcommand: `from-hex`
// returns early, so everything after its block serves `to-hex`. A conversion that yields no value
// appears as JSON null in the line, while a wrong word count for `from-hex` throws.
QJsonValue optionalJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// Scaling, rounding and scaling back keeps the printed components short: 128/255 = 0.50196…
// becomes 5019.6…, then 5020, then 0.502.
double fourDecimals(double v) { return std::round(v * 10000) / 10000; }

const CommandRegistrar colorCommand("color", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("from-hex"), QStringLiteral("to-hex")});
    OutputLine out(QStringLiteral("result"));
    if (sub == QLatin1String("from-hex")) {
        line.allowOnly({}, {}, 2);
        // The subcommand itself is words[0], so one text makes two words.
        if (line.words.size() != 2) throw ScriptError(QStringLiteral("color from-hex: expected one text"));
        const QString text = line.words[1];
        const std::optional<Color> color = Color::fromHex(text);
        // Stays null both when the text does not parse and when the parsed colour has no sRGB
        // components.
        QJsonValue rgba = QJsonValue::Null;
        if (color) {
            const std::optional<Color::Components> c = color->srgbComponents();
            if (c) {
                rgba = QJsonArray{fourDecimals(c->red), fourDecimals(c->green), fourDecimals(c->blue),
                                  fourDecimals(c->opacity)};
            }
        }
        out.add(QStringLiteral("command"), QStringLiteral("color from-hex"));
        out.add(QStringLiteral("text"), text);
        out.add(QStringLiteral("rgba"), rgba);
        out.add(QStringLiteral("hexString"), color ? optionalJson(color->hexString()) : QJsonValue(QJsonValue::Null));
        ctx.write(out);
        return;
    }
    line.allowOnly({QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("a")}, {}, 1);
    // Without `a=` the colour is opaque, since the opacity falls back to 1.
    const Color color = Color::sRGB(line.number(QStringLiteral("r")), line.number(QStringLiteral("g")),
                                    line.number(QStringLiteral("b")),
                                    line.optionalNumber(QStringLiteral("a")).value_or(1));
    out.add(QStringLiteral("command"), QStringLiteral("color to-hex"));
    out.add(QStringLiteral("hexString"), optionalJson(color.hexString()));
    ctx.write(out);
});

} // namespace

} // namespace velmor::scenario
