// `login-item status=… [approval=required|none]`: the login item as System Settings leaves it,
// changed from outside without a notification (the next look sees it).

#include "platform/sim/Desktop.h"
#include "platform/system/LoginItemStatusName.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

namespace velmor::scenario {

namespace {

// Sets the status on the simulated desktop, then the approval flag if the line names one, and
// settles once after both.
const CommandRegistrar loginItemCommand("login-item", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("status"), QStringLiteral("approval")});
    using system::LoginItemStatus;
    const QString raw = line.choice(QStringLiteral("status"), {QStringLiteral("enabled"), QStringLiteral("notRegistered"),
                                                               QStringLiteral("requiresApproval")});
    LoginItemStatus status = LoginItemStatus::notRegistered;
    // The text is matched through rawValue, so the enum's own names decide; notRegistered is what
    // remains if none matches.
    for (LoginItemStatus s : {LoginItemStatus::enabled, LoginItemStatus::notRegistered, LoginItemStatus::requiresApproval})
        if (system::rawValue(s) == raw) status = s;
    ctx.desktop().setLoginItemStatus(status);
    // Leaving approval= out is not the same as `none`: without it the world keeps its earlier
    // flag, while `none` clears it.
    if (auto approval = line.optionalChoice(QStringLiteral("approval"), {QStringLiteral("required"), QStringLiteral("none")}))
        ctx.desktop().mutate([&](sim::World& w, sim::Effects&) { w.loginItemNeedsApproval = *approval == QLatin1String("required"); });
    ctx.settle();
});

} // namespace

} // namespace velmor::scenario
