#pragma once
// A script line that cannot be parsed or names something unknown. Handlers throw it; the runner turns
// it into the error line of that script line and stops with status 2. It never leaves the runner.

#include <QString>

#include <stdexcept>

namespace velmor::scenario {

class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    const QString& message() const { return text; }

private:
    QString text;
};

} // namespace velmor::scenario
