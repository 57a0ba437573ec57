#pragma once
// Defined in Accessibility.cpp.
#include "platform/ax/Service.h"

#include <functional>

namespace velmor::ax {

// For backends: several attributes read one by one as copyMultipleAttributes answers them, each
// value or an AX error value in its place; with option 0x1 (stop on error) the first error ends
// the list and becomes the status.
MultipleAttributesResult collectAttributes(const QStringList& attributes, uint32_t options,
                                           const std::function<AttributeResult(const QString&)>& read);

} // namespace velmor::ax
