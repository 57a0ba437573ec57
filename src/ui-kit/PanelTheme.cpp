/*
 * Maps each theme to its raw text, title, gradient colours and opacity, and turns stored text back
 * into a theme. The spellings live in rawValue alone: fromRaw compares against it and
 * localizedOptions pairs it with the translated title. Reading the setting takes two steps, since
 * storedPanelThemeRaw hands on whatever text is stored and fromRaw then decides whether it names a
 * theme.
 */
#include "ui-kit/PanelTheme.h"

#include "platform/defaults/Defaults.h"
#include "services/Localization.h"

namespace velmor {

namespace {

// Both fromRaw and localizedOptions walk this array, so a theme missing here could be neither read
// back nor offered as a choice. Its order is the order of the options.
constexpr PanelTheme kAllThemes[] = {PanelTheme::none, PanelTheme::aurora, PanelTheme::midnight, PanelTheme::sunset};

QColor srgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

} // namespace

QString rawValue(PanelTheme theme)
{
    switch (theme) {
    case PanelTheme::none: return QStringLiteral("none");
    case PanelTheme::aurora: return QStringLiteral("aurora");
    case PanelTheme::midnight: return QStringLiteral("midnight");
    case PanelTheme::sunset: return QStringLiteral("sunset");
    }
    return QStringLiteral("none");
}

template <>
std::optional<PanelTheme> fromRaw<PanelTheme>(const QString& raw)
{
    for (PanelTheme theme : kAllThemes) {
        if (raw == rawValue(theme)) return theme;
    }
    return std::nullopt;
}

QString storedPanelThemeRaw()
{
    // A stored value that is no text (a number, say) reads as nothing stored, not as its digits.
    const std::optional<platform::Value> stored = defaults::object(kPanelBackgroundKey);
    if (!stored) return kDefaultPanelBackground;
    // Sunset stands in only for a missing or non-text value. A stored "Sunset" is text and is
    // returned unchanged; fromRaw then finds no match and gradientOpacity gives 0 for it.
    return stored->asString().value_or(kDefaultPanelBackground);
}

namespace PanelThemes {

QString sourceTitle(PanelTheme theme)
{
    switch (theme) {
    case PanelTheme::none: return QStringLiteral("清透素璃");
    case PanelTheme::aurora: return QStringLiteral("极光蓝紫");
    case PanelTheme::midnight: return QStringLiteral("墨石曜黑");
    case PanelTheme::sunset: return QStringLiteral("晚霞余晖");
    }
    return {};
}

std::vector<std::pair<QString, QString>> localizedOptions()
{
    std::vector<std::pair<QString, QString>> options;
    for (PanelTheme theme : kAllThemes) options.emplace_back(rawValue(theme), L(sourceTitle(theme)));
    return options;
}

std::vector<QColor> gradientColors(PanelTheme theme)
{
    switch (theme) {
    case PanelTheme::none: return {};
    case PanelTheme::aurora: return {srgb(0.40, 0.62, 0.99), srgb(0.44, 0.84, 0.93), srgb(0.66, 0.58, 0.97)};
    case PanelTheme::midnight: return {srgb(0.17, 0.20, 0.28), srgb(0.10, 0.11, 0.15), srgb(0.20, 0.17, 0.30)};
    case PanelTheme::sunset: return {srgb(0.99, 0.58, 0.38), srgb(0.96, 0.44, 0.58), srgb(0.62, 0.44, 0.88)};
    }
    return {};
}

double gradientOpacity(std::optional<PanelTheme> theme, screens::Appearance appearance)
{
    // Midnight is the one theme drawn stronger in dark, 0.42 against 0.18; aurora and sunset are
    // drawn weaker there.
    const bool dark = appearance == screens::Appearance::dark;
    if (!theme) return 0;
    switch (*theme) {
    case PanelTheme::none: return 0;
    case PanelTheme::aurora: return dark ? 0.22 : 0.30;
    case PanelTheme::midnight: return dark ? 0.42 : 0.18;
    case PanelTheme::sunset: return dark ? 0.26 : 0.30;
    }
    return 0;
}

} // namespace PanelThemes

} // namespace velmor
