#pragma once
// What tests and scripts pass to sim::Desktop to build and change the world. Fields are in the order
// designated initialisers must follow: sim.openWindow({.wid = 101, .pid = 501, .title = "Inbox"}).

#include "platform/Geometry.h"
#include "platform/Value.h"
#include "platform/ax/Constants.h"
#include "platform/sim/WorldTypes.h"
#include "platform/workspace/ActivationPolicy.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::sim {

struct DisplaySpec {
    uint32_t id = 0; // 0: the next free id (1, 2, …)
    platform::ServerRect frame{0, 0, 1440, 900};
    std::optional<platform::ServerRect> visibleFrame; // default: the frame without a 25-point menu bar
    double scale = 2;
    double hz = 60;
    QString uuid; // default: derived from the id
};

struct SpaceSpec {
    uint64_t id = 0;     // 0: the next free id
    uint32_t display = 0; // 0: the primary display
    int64_t type = kSpaceDesktop;
    bool current = false; // the first Space of a display is current anyway
};

struct AppSpec {
    int32_t pid = 0; // 0: the next free pid from 501
    std::optional<QString> bundleId;
    QString name;
    QString path; // absolute paths live in the world root; default "/Applications/<name>.app"
    workspace::ActivationPolicy policy = workspace::ActivationPolicy::regular;
    bool hidden = false;
    bool frontmost = false;
};

struct WindowSpec {
    uint32_t wid = 0; // 0: the next free window number
    int32_t pid = 0;
    QString title;
    platform::ServerRect frame{100, 100, 800, 600};
    std::vector<uint64_t> spaces; // empty: the primary display's current Space
    int64_t layer = 0;
    double alpha = 1;
    bool minimized = false;
    bool fullScreen = false;
    QString role = ax::kAXWindowRole;
    QString subrole = ax::kAXStandardWindowSubrole;
    ElementKind element = ElementKind::normal;
    std::optional<uint64_t> elementId;
    uint64_t tags = 0; // base tag word; bit 60 is added while ordered out
    bool hasCloseButton = true;
};

struct CloseOptions {
    Linger linger = Linger::none;
    bool listed = true; // a lingering surface answers the single-window list query
};

} // namespace velmor::sim
