#pragma once
// The simulated Dock process as Accessibility shows it: one "AXList" element with a frame, whose
// children are the Dock's items with their titles. The items follow the Dock's real preference
// file (Finder first, then each kept app's label, else its bundle's file name without ".app"),
// unless a test sets the live titles itself (a Dock showing an order it has not saved yet).

#include "platform/Geometry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmor::sim {

class World;

struct DockState {
    QString preferencesPath;               // the real plist file in the world's home folder
    std::optional<QStringList> liveTitles; // set: these titles instead of the file's
    std::optional<platform::ServerRect> frame; // unset: a 70-point band at the primary display's bottom
    bool operator==(const DockState&) const = default;

    // Element ids of the list and its items inside the Dock process.
    static constexpr uint64_t kListElementId = uint64_t(1) << 62;
    static uint64_t itemElementId(int index) { return kListElementId + 1 + static_cast<uint64_t>(index); }

    // What the Dock shows now.
    QStringList titles(bool withFinder) const;
    platform::ServerRect listFrame(const World& world) const;
};

} // namespace velmor::sim
