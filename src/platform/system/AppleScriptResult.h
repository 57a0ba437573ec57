#pragma once
#include <QString>

#include <optional>

namespace velmor::system {

// What running a script gave: it could not be made from its source, it failed (with the error
// information's description), or it ran, with the string value of its result when it has one.
struct AppleScriptResult {
    bool created = true;
    std::optional<QString> error;
    std::optional<QString> value;
    bool operator==(const AppleScriptResult&) const = default;
};

} // namespace velmor::system
