/*
 * Reads single attributes of accessibility elements and turns a failed or mistyped read into a
 * plain answer, so that callers get empty text or false instead of an error.
 */
#include "thumbnails/AXWindowReaders.h"

#include "platform/ax/Accessibility.h"

namespace velmor {

namespace {

std::optional<QString> readText(const ax::Element& element, const QString& attribute)
{
    const ax::AttributeResult r = ax::copyAttribute(element, attribute);
    if (!r.ok()) return std::nullopt;
    return r.value.asString();
}

} // namespace

QString axWindowTitle(const ax::Element& element)
{
    return readText(element, ax::kAXTitleAttribute).value_or(QString());
}

// An absent text compares unequal to the constant, so a failed read gives false.
bool axIsWindowRole(const ax::Element& element) { return readText(element, ax::kAXRoleAttribute) == ax::kAXWindowRole; }

bool axWindowIsMinimized(const ax::Element& element)
{
    const ax::AttributeResult r = ax::copyAttribute(element, ax::kAXMinimizedAttribute);
    return r.ok() && r.value.asBool().value_or(false);
}

bool axIsStandardWindow(const ax::Element& element)
{
    return axIsWindowRole(element) && readText(element, ax::kAXSubroleAttribute) == ax::kAXStandardWindowSubrole;
}

} // namespace velmor
