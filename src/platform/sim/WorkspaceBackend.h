#pragma once
#include "platform/workspace/Service.h"

namespace velmor::sim {

class Desktop;

// The simulated workspace: the world's applications as running-application handles, activation,
// hiding, launching and URLs (recorded, never opened), and our own application.
class WorkspaceBackend final : public workspace::Service {
public:
    explicit WorkspaceBackend(Desktop& desktop);

    std::vector<workspace::RunningApplication> runningApplications() override;
    std::optional<workspace::RunningApplication> frontmostApplication() override;
    std::optional<workspace::RunningApplication> runningApplication(int32_t pid) override;
    std::vector<workspace::RunningApplication> runningApplications(const QString& bundleIdentifier) override;
    std::optional<workspace::ApplicationInfo> applicationInfo(const workspace::RunningApplication& app) override;
    std::optional<workspace::RunningApplication> notifiedApplication(const platform::Value& payload) override;

    bool activate(const workspace::RunningApplication& app, uint32_t options) override;
    bool hide(const workspace::RunningApplication& app) override;
    bool unhide(const workspace::RunningApplication& app) override;

    bool openURL(const QString& url) override;
    std::optional<QString> urlForApplication(const QString& bundleIdentifier) override;
    void openApplication(const QString& path, const workspace::OpenConfiguration& configuration,
                         workspace::OpenCompletion completion) override;
    // An existing file's own tile (FileIconPainter); the generic picture for a missing path.
    QImage iconForFile(const QString& path) override;
    // A scripted cost only (`scanInstalledApps`): the scan answers that much later.
    void willScanInstalledApps() override;

    int32_t ownPid() override;
    void setOwnActivationPolicy(workspace::ActivationPolicy policy) override;
    workspace::ActivationPolicy ownActivationPolicy() override;
    void activateOwn(bool ignoringOtherApps) override;
    bool isOwnActive() override;
    void terminateOwn() override;

private:
    enum class Request { activate, hide, unhide };
    bool request(const workspace::RunningApplication& app, Request what, uint32_t options);

    Desktop& desktop;
};

} // namespace velmor::sim
