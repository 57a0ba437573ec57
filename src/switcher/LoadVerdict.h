#pragma once
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace velmor {

// How one result of the app hot key's window load ended: dropped at a gate, or the one outcome the
// verdict chose. The verdict hands it to the switcher's trace once it is decided.
struct LoadVerdict {
    enum class Outcome {
        stale,            // a newer request overtook it
        terminated,       // the app quit during the liveness check
        notAuthoritative, // the inventory's answer proves nothing
        session,          // a panel opened over the cards
        minimize,         // the single window in front went to the Dock
        focus,            // the single window was brought forward
        otherSpace,       // nothing here, windows elsewhere: the toast only
        retryable,        // nothing yet, but unresolved windows may still come
        reopen,           // no window anywhere: the app was re-opened
        activate,         // unresolved windows remain: the app was only activated
    };
    // Which generation check dropped a stale result.
    enum class Gate { verification, afterCheck };

    int32_t pid = 0;
    QString bundleID;
    int generation = 0;
    Outcome outcome = Outcome::stale;
    int cards = 0;                // cards the decision saw (the record's own when it never got there)
    std::set<uint32_t> dead;      // windows the liveness check removed
    int pendingPresses = 0;       // presses counted during the load, taken at verification
    std::optional<Gate> gate;     // set for a stale result only
    bool operator==(const LoadVerdict&) const = default;
};

QString rawValue(LoadVerdict::Outcome outcome);
QString rawValue(LoadVerdict::Gate gate);

} // namespace velmor
