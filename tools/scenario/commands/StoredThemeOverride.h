#pragma once
// Stores a panel theme under "switcher.panelBackground" for one picture (a snapshot's `theme=`) and
// puts the stored value back as it was when the picture is done, however it ends; the script's own
// write, so no defaults line streams for it.

#include "platform/defaults/Defaults.h"
#include "scenario/ScenarioContext.h"
#include "ui-kit/PanelTheme.h"

#include <optional>

namespace velmor::scenario {

class StoredThemeOverride {
public:
    StoredThemeOverride(ScenarioContext& ctx, const std::optional<QString>& theme) : ctx(ctx)
    {
        if (!theme) return;
        previous = defaults::object(kPanelBackgroundKey);
        write(platform::Value(*theme));
        active = true;
    }
    ~StoredThemeOverride()
    {
        if (active) write(previous);
    }
    StoredThemeOverride(const StoredThemeOverride&) = delete;
    StoredThemeOverride& operator=(const StoredThemeOverride&) = delete;

private:
    void write(const std::optional<platform::Value>& value)
    {
        ctx.scriptDefaultsWrite = kPanelBackgroundKey;
        if (value) defaults::set(kPanelBackgroundKey, *value);
        else defaults::remove(kPanelBackgroundKey);
        ctx.scriptDefaultsWrite.reset();
    }

    ScenarioContext& ctx;
    std::optional<platform::Value> previous;
    bool active = false;
};

} // namespace velmor::scenario
