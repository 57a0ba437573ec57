#pragma once
// Captured window features for the exclusion tests, built field by field.

#include "services/WindowExclusionDraft.h"

#include <QUuid>

namespace velmor::test {

inline WindowExclusionDraft draftWith(const QString& bundle, const QString& app, const QString& title,
                                      std::optional<int64_t> width, std::optional<int64_t> height,
                                      std::optional<int64_t> layer, uint32_t wid)
{
    WindowExclusionDraft d;
    d.id = QUuid::createUuid();
    d.bundleID = bundle;
    d.appName = app;
    d.title = title;
    d.width = width;
    d.height = height;
    d.windowLayer = layer;
    d.windowID = wid;
    return d;
}

} // namespace velmor::test
