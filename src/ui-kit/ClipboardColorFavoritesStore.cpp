/*
 * Keeps the favourite colours in memory and mirrors them to the user defaults. The constructor
 * reads the stored texts; add() and remove() edit the list, signal the change and then save, so
 * listeners run before the new list is written.
 */
#include "ui-kit/ClipboardColorFavoritesStore.h"

#include "platform/defaults/Defaults.h"
#include "services/AppServices.h"

#include <algorithm>

namespace velmor {

ClipboardColorFavoritesStore& ClipboardColorFavoritesStore::shared()
{
    return AppServices::current().shared<ClipboardColorFavoritesStore>();
}

ClipboardColorFavoritesStore::ClipboardColorFavoritesStore()
{
    for (const QString& text : defaults::stringArray(defaultsKey).value_or(QStringList{}))
        if (std::optional<Color> color = Color::fromHex(text)) favorites.push_back(*color);
}

void ClipboardColorFavoritesStore::add(const Color& color)
{
    const std::optional<QString> text = color.hexString();
    if (!text) return;
    const bool known = std::any_of(favorites.begin(), favorites.end(), [&](const Color& c) { return c.hexString() == text; });
    if (known) return;
    favorites.push_back(color);
    // Cuts from the front, where the oldest are. A loaded list may be longer than the limit:
    // twelve and a new one make thirteen, and the first five go.
    if (int(favorites.size()) > maxCount) favorites.erase(favorites.begin(), favorites.end() - maxCount);
    emit colorsChanged();
    save();
}

void ClipboardColorFavoritesStore::remove(const Color& color)
{
    const std::optional<QString> text = color.hexString();
    if (!text) return;
    const auto gone = std::remove_if(favorites.begin(), favorites.end(), [&](const Color& c) { return c.hexString() == text; });
    // Must be worked out before the erase, which invalidates `gone`. The signal is sent only when
    // a favourite really went.
    const bool changed = gone != favorites.end();
    favorites.erase(gone, favorites.end());
    if (changed) emit colorsChanged();
    save();
}

void ClipboardColorFavoritesStore::save()
{
    platform::ValueArray texts;
    for (const Color& c : favorites)
        if (std::optional<QString> text = c.hexString()) texts.emplace_back(*text);
    defaults::set(defaultsKey, platform::Value(std::move(texts)));
}

} // namespace velmor
