/*
 * Flattens a picture into its caps and compares two pictures with their lights ignored.
 */
#include "tutorial/KeyIllustration.h"

namespace velmor {

namespace {

KeyIllustration unlit(KeyIllustration picture)
{
    for (auto& column : picture.columns)
        for (auto& item : column.items)
            if (auto* group = std::get_if<KeyIllustration::Group>(&item))
                for (auto& cap : group->caps) cap.highlight = false;
    return picture;
}

} // namespace

std::vector<KeyIllustration::Cap> KeyIllustration::caps() const
{
    std::vector<Cap> all;
    for (const auto& column : columns)
        for (const auto& item : column.items)
            if (const auto* group = std::get_if<Group>(&item)) all.insert(all.end(), group->caps.begin(), group->caps.end());
    return all;
}

// Compares unlit copies as whole values, so a field added to the picture counts as shape unless
// unlit() also resets it.
bool KeyIllustration::hasSameShape(const KeyIllustration& other) const { return unlit(*this) == unlit(other); }

} // namespace velmor
