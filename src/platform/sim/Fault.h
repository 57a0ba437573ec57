#pragma once
#include "platform/Value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::sim {

// What a faulted call answers instead of its normal answer: a status code, none (an absent
// answer), or a value. A faulted write or action has no effect.
struct FaultAnswer {
    enum class Kind { status, none, value };
    Kind kind = Kind::none;
    int32_t status = 0;
    platform::Value value;
    bool operator==(const FaultAnswer&) const = default;

    static FaultAnswer ofStatus(int32_t s) { return {Kind::status, s, {}}; }
    static FaultAnswer none() { return {Kind::none, 0, {}}; }
    static FaultAnswer of(platform::Value v) { return {Kind::value, 0, std::move(v)}; }
};

// One scripted fault: which calls it hits (service and call as the platform catalogue names them;
// an optional detail such as the attribute or action; an app or a window) and what it does (an
// answer, a cost in virtual seconds that replaces the call's default cost, or both). Once = only the
// next matching call. Workspace notifications are faulted as service "workspace" with the
// notification's name as the call: a status drops the post, none drops NSWorkspaceApplicationKey, a
// value stands in for its payload.
struct Fault {
    QString service;                // empty: any service
    QString call;                   // empty or "*": any call
    QString detail;                 // attribute, action or notification name; empty: any
    std::optional<int32_t> pid;     // only calls about this app
    std::optional<uint32_t> wid;    // only calls about this window
    std::optional<FaultAnswer> answer;
    std::optional<double> cost;
    bool once = false;
    bool operator==(const Fault&) const = default;
};

} // namespace velmor::sim
