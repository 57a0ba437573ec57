#pragma once
#include "platform/sim/Fault.h"

#include <map>
#include <mutex>
#include <vector>

namespace velmor::sim {

// The one table of scripted faults and call costs, keyed by service and call, per app, window or
// call, once or for good. Every simulated call asks it first. Any thread.
class Faults {
public:
    Faults();

    // Returns a token for remove().
    int add(Fault fault);
    void remove(int token);
    // Lifts every fault that the pattern's set fields match (an empty pattern lifts all).
    void clear(const Fault& pattern = {});

    // What applies to one call: the answer of the newest matching fault that has one, and the cost
    // of the newest that has one (else the call's default cost). Once-faults that contributed are used up.
    struct Hit {
        std::optional<FaultAnswer> answer;
        double cost = 0;
    };
    Hit take(const QString& service, const QString& call, const QString& detail = {},
             std::optional<int32_t> pid = std::nullopt, std::optional<uint32_t> wid = std::nullopt);

    // The cost a call has when no fault sets one (remote-token creation: 20 µs).
    void setDefaultCost(const QString& service, const QString& call, double seconds);
    double defaultCost(const QString& service, const QString& call) const;

    std::vector<Fault> active() const;

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, Fault>> faults; // in order added
    std::map<std::pair<QString, QString>, double> defaultCosts;
    int nextToken = 1;
};

} // namespace velmor::sim
