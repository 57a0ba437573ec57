#pragma once
#include "platform/Value.h"

#include <QString>

namespace velmor::sim {

// One call the system made to the platform: when (virtual uptime), from which queue, what, with
// which arguments, and what it answered.
struct CallRecord {
    double time = 0;
    QString queue;
    QString service;
    QString call;
    platform::ValueDict args;
    platform::Value result;
    bool read = false;
    bool operator==(const CallRecord&) const = default;

    const platform::Value& arg(const QString& key) const
    {
        static const platform::Value none;
        auto it = args.find(key);
        return it == args.end() ? none : it->second;
    }
    QString debugString() const;
};

} // namespace velmor::sim
