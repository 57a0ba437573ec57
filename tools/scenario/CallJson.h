#pragma once
// One platform call of the simulation's recorder in the runner's output: service, call, args,
// result and the queue it was made from (the order in which they print).

#include <QJsonObject>

namespace velmor::sim {
struct CallRecord;
}

namespace velmor::scenario {

class OutputLine;

// The streamed line {"kind":"call",…}.
OutputLine callLine(const sim::CallRecord& record);
// The same fields as one object (for `dump calls`), with the call's time as "t".
QJsonObject callObject(const sim::CallRecord& record);

} // namespace velmor::scenario
