#pragma once
// The ids the runner gives close effects (1, 2, 3 …): those it played, and those the close path
// played, numbered when a command first shows them. Main thread.

#include <memory>
#include <optional>

namespace velmor {
class SwitcherCloseEffectToken;
}

namespace velmor::scenario {

class ScenarioContext;

// The effect's id, numbering a running effect the runner has not seen yet; none for no token.
std::optional<int> closeEffectId(ScenarioContext& ctx, const std::shared_ptr<SwitcherCloseEffectToken>& token);

} // namespace velmor::scenario
