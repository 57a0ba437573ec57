/*
 * Holds scripted faults in the order of adding and settles, for a call, what it answers and what
 * it costs. add hands out rising tokens that remove takes back, while clear picks faults by
 * pattern. take may combine the answer of one fault with the cost of another, and falls back on
 * the default costs. Apart from the constructor, the methods hold the one mutex throughout, so a
 * lookup and the removal of used-up faults happen as one step.
 */
#include "platform/sim/Faults.h"

#include <algorithm>

namespace velmor::sim {

namespace {

bool matches(const Fault& f, const QString& service, const QString& call, const QString& detail,
             std::optional<int32_t> pid, std::optional<uint32_t> wid)
{
    if (!f.service.isEmpty() && f.service != service) return false;
    if (!f.call.isEmpty() && f.call != QLatin1String("*") && f.call != call) return false;
    if (!f.detail.isEmpty() && f.detail != detail) return false;
    // Optional against optional: a fault tied to an app misses a call that names no app, as an
    // empty optional never equals a set one.
    if (f.pid && f.pid != pid) return false;
    if (f.wid && f.wid != wid) return false;
    return true;
}

// A clear pattern matches a fault when each field the pattern sets is equal.
bool patternMatches(const Fault& pattern, const Fault& f)
{
    if (!pattern.service.isEmpty() && pattern.service != f.service) return false;
    // Here "*" is plain text: such a pattern lifts faults whose own call is "*", not those of any
    // call.
    if (!pattern.call.isEmpty() && pattern.call != f.call) return false;
    if (!pattern.detail.isEmpty() && pattern.detail != f.detail) return false;
    if (pattern.pid && pattern.pid != f.pid) return false;
    if (pattern.wid && pattern.wid != f.wid) return false;
    return true;
}

} // namespace

Faults::Faults()
{
    // Each remote-token try costs time, so a sweep bounded by a deadline ends (about 25 000 ids in 0.5 s).
    defaultCosts[{QStringLiteral("ax"), QStringLiteral("createWithRemoteToken")}] = 20e-6;
}

int Faults::add(Fault fault)
{
    std::lock_guard lock(mutex);
    const int token = nextToken++;
    faults.emplace_back(token, std::move(fault));
    return token;
}

void Faults::remove(int token)
{
    std::lock_guard lock(mutex);
    std::erase_if(faults, [token](const auto& e) { return e.first == token; });
}

void Faults::clear(const Fault& pattern)
{
    std::lock_guard lock(mutex);
    std::erase_if(faults, [&](const auto& e) { return patternMatches(pattern, e.second); });
}

Faults::Hit Faults::take(const QString& service, const QString& call, const QString& detail,
                         std::optional<int32_t> pid, std::optional<uint32_t> wid)
{
    std::lock_guard lock(mutex);
    Hit hit;
    std::optional<double> cost;
    std::vector<int> usedUp;
    // Newest first, ending once both parts are found. With cost 0.2, answer none and cost 0.5
    // added in that order, the hit is none at 0.5 and the oldest fault is not looked at.
    for (auto it = faults.rbegin(); it != faults.rend() && (!hit.answer || !cost); ++it) {
        const Fault& f = it->second;
        if (!matches(f, service, call, detail, pid, wid)) continue;
        bool contributed = false;
        if (!hit.answer && f.answer) {
            hit.answer = f.answer;
            contributed = true;
        }
        if (!cost && f.cost) {
            cost = f.cost;
            contributed = true;
        }
        // A once-fault hidden by newer ones gave nothing, so it stays for a later call. Tokens are
        // gathered and erased after the loop, since erasing here would invalidate the iterator.
        if (contributed && f.once) usedUp.push_back(it->first);
    }
    std::erase_if(faults, [&](const auto& e) { return std::find(usedUp.begin(), usedUp.end(), e.first) != usedUp.end(); });
    if (cost) {
        hit.cost = *cost;
    } else {
        auto d = defaultCosts.find({service, call});
        hit.cost = d == defaultCosts.end() ? 0 : d->second;
    }
    return hit;
}

void Faults::setDefaultCost(const QString& service, const QString& call, double seconds)
{
    std::lock_guard lock(mutex);
    defaultCosts[{service, call}] = seconds;
}

double Faults::defaultCost(const QString& service, const QString& call) const
{
    std::lock_guard lock(mutex);
    auto d = defaultCosts.find({service, call});
    return d == defaultCosts.end() ? 0 : d->second;
}

std::vector<Fault> Faults::active() const
{
    std::lock_guard lock(mutex);
    std::vector<Fault> out;
    for (const auto& e : faults) out.push_back(e.second);
    return out;
}

} // namespace velmor::sim
