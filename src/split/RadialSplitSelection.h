#pragma once
#include "split/RadialSplitAxis.h"
#include "split/RadialSplitSize.h"

#include <QObject>

#include <optional>

namespace velmor {

// The radial split popup's chosen ring size (none: a release applies nothing) and the axis the
// scroll wheel scales (none: both, uniformly). A fresh one with neither is made at each opening of
// the ring; the pointer, the split key and the quick keys change it, the ring's view follows its
// change signals, the release reads it. Main thread.
class RadialSplitSelection final : public QObject {
    Q_OBJECT
public:
    explicit RadialSplitSelection(std::optional<RadialSplitSize> size = std::nullopt,
                                  std::optional<RadialSplitAxis> axis = std::nullopt)
        : currentSize(size), currentAxis(axis)
    {
    }

    std::optional<RadialSplitSize> size() const { return currentSize; }
    std::optional<RadialSplitAxis> axis() const { return currentAxis; }
    // Each signals only a change.
    void setSize(std::optional<RadialSplitSize> size);
    void setAxis(std::optional<RadialSplitAxis> axis);

signals:
    void sizeChanged();
    void axisChanged();

private:
    std::optional<RadialSplitSize> currentSize;
    std::optional<RadialSplitAxis> currentAxis;
};

} // namespace velmor
