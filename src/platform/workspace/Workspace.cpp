/*
 * Connects the workspace calls and the RunningApplication handles to one backend held in a slot. A
 * handle stores only a pid and a launch token; its getters fetch a fresh ApplicationInfo through
 * service() and pick one field, while icon and the requests go to the backend directly. Because
 * each getter reads anew, two in a row may describe different moments; info() gives one consistent
 * set.
 */
#include "platform/workspace/Workspace.h"

#include "platform/ServiceSlot.h"
#include "platform/workspace/FileIcons.h"

namespace velmor::workspace {

namespace {

// Answers as an empty desktop would: no other applications, nothing opens.
class Unavailable final : public Service {
public:
    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    // The inherited notifiedApplication looks pids up through this, so it finds no application
    // either.
    std::optional<RunningApplication> runningApplication(int32_t) override { return std::nullopt; }
    std::vector<RunningApplication> runningApplications(const QString&) override { return {}; }
    std::optional<ApplicationInfo> applicationInfo(const RunningApplication&) override { return std::nullopt; }
    bool activate(const RunningApplication&, uint32_t) override { return false; }
    bool hide(const RunningApplication&) override { return false; }
    bool unhide(const RunningApplication&) override { return false; }
    // The inherited overload with a completion calls this one, so its callback gets false.
    bool openURL(const QString&) override { return false; }
    std::optional<QString> urlForApplication(const QString&) override { return std::nullopt; }
    void openApplication(const QString&, const OpenConfiguration&, OpenCompletion completion) override
    {
        // Calling an empty std::function throws, hence the check. The completion runs before
        // openApplication returns.
        if (completion) completion(std::nullopt, QStringLiteral("no workspace"));
    }
    // The desktop's icon theme is still there without a workspace of ours.
    QImage iconForFile(const QString& path) override { return themeIconForFile(path); }
    int32_t ownPid() override { return 0; }
    void setOwnActivationPolicy(ActivationPolicy) override {}
    ActivationPolicy ownActivationPolicy() override { return ActivationPolicy::accessory; }
    void activateOwn(bool) override {}
    bool isOwnActive() override { return false; }
    void terminateOwn() override {}
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("workspace"); }

// RunningApplication reads through the workspace, so its properties follow the app.

std::optional<ApplicationInfo> RunningApplication::info() const { return service().applicationInfo(*this); }
std::optional<QImage> RunningApplication::icon() const { return service().applicationIcon(*this); }
std::optional<QString> RunningApplication::bundleIdentifier() const
{
    auto i = info();
    // None can mean that the app is unknown or that it has no identifier; callers cannot tell
    // which from here.
    return i ? i->bundleIdentifier : std::nullopt;
}
std::optional<QString> RunningApplication::localizedName() const
{
    auto i = info();
    return i ? i->localizedName : std::nullopt;
}
std::optional<QString> RunningApplication::bundlePath() const
{
    auto i = info();
    return i ? i->bundlePath : std::nullopt;
}
ActivationPolicy RunningApplication::activationPolicy() const
{
    auto i = info();
    // An app the workspace does not know counts as prohibited.
    return i ? i->activationPolicy : ActivationPolicy::prohibited;
}
bool RunningApplication::isHidden() const
{
    auto i = info();
    return i && i->isHidden;
}
bool RunningApplication::isTerminated() const
{
    auto i = info();
    // No information counts as terminated, while the other flags fall back to false. Code that
    // waits for an app to end therefore also stops when the workspace no longer knows it.
    return !i || i->isTerminated;
}
bool RunningApplication::isActive() const
{
    auto i = info();
    return i && i->isActive;
}
bool RunningApplication::isFinishedLaunching() const
{
    auto i = info();
    return i && i->isFinishedLaunching;
}
// The whole handle is passed on, so the backend gets the launch token along with the pid.
bool RunningApplication::activate(uint32_t options) const { return service().activate(*this, options); }
bool RunningApplication::hide() const { return service().hide(*this); }
bool RunningApplication::unhide() const { return service().unhide(*this); }

} // namespace velmor::workspace
