/*
 * Turns a recorded call into output in two shapes, a streamed line and a plain object, with the
 * same converters, so arguments and results look alike in both.
 */
#include "scenario/CallJson.h"

#include "platform/sim/CallRecord.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"

#include <cmath>

namespace velmor::scenario {

OutputLine callLine(const sim::CallRecord& record)
{
    OutputLine line(QStringLiteral("call"));
    line.add(QStringLiteral("service"), record.service);
    line.add(QStringLiteral("call"), record.call);
    // Wrapped in a Value so the arguments go through the same conversion as the result.
    line.add(QStringLiteral("args"), valueToJson(platform::Value(record.args)));
    line.add(QStringLiteral("result"), valueToJson(record.result));
    line.add(QStringLiteral("queue"), record.queue);
    return line;
}

QJsonObject callObject(const sim::CallRecord& record)
{
    // Rounded to three decimals: 1.23456 becomes 1235 / 1000, printed as 1.235.
    return QJsonObject{{"t", std::round(record.time * 1000) / 1000},
                       {"service", record.service},
                       {"call", record.call},
                       {"args", valueToJson(platform::Value(record.args))},
                       {"result", valueToJson(record.result)},
                       {"queue", record.queue}};
}

} // namespace velmor::scenario
