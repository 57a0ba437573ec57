#pragma once
// One line of the runner's output: a JSON object whose fields keep the order they were added in
// ("t" first, then "kind", then the rest), written as UTF-8 with non-ASCII text as it is and "/"
// unescaped, so a log line's Chinese text can be searched as written.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <utility>
#include <vector>

namespace velmor::scenario {

class OutputLine {
public:
    explicit OutputLine(const QString& kind);

    OutputLine& add(const QString& key, const QJsonValue& value);
    bool contains(const QString& key) const;

    // The line's text at virtual time t (seconds, written with 3 decimals), without the newline.
    QByteArray render(double t) const;

private:
    std::vector<std::pair<QString, QJsonValue>> fields;
};

// The compact JSON text of a value: object keys sorted, numbers in their shortest exact form
// (integers without a fraction), non-ASCII and "/" as they are.
QByteArray jsonText(const QJsonValue& value);

} // namespace velmor::scenario
