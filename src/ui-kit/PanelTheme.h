#pragma once
// The panel background theme: one user setting that lays a horizontal three-colour gradient over
// the system's translucent surfaces (the switcher panel, the split popups, the main window, the
// tutorial, the settings pages), or leaves the glass alone (`none`). Stored as its raw value under
// "switcher.panelBackground"; nothing stored means sunset, at every place that reads it.
// Pure values and functions; the stored read is any thread, the titles follow the interface language.

#include "platform/screens/Appearance.h"

#include <QColor>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace velmor {

enum class PanelTheme { none, aurora, midnight, sunset };

inline const QString kPanelBackgroundKey = QStringLiteral("switcher.panelBackground");
inline const QString kDefaultPanelBackground = QStringLiteral("sunset");

QString rawValue(PanelTheme theme);

template <class E>
std::optional<E> fromRaw(const QString& raw);
// An exact, case-sensitive match of the four raw values; anything else is no theme.
template <>
std::optional<PanelTheme> fromRaw<PanelTheme>(const QString& raw);

// The text stored under "switcher.panelBackground" ("sunset" when nothing, or no text, is stored).
QString storedPanelThemeRaw();

namespace PanelThemes {

// The four themes in case order as (raw value, title) pairs; the titles pass through L() at the
// call, so a list built after a language change carries the new language.
std::vector<std::pair<QString, QString>> localizedOptions();
// The source text of a theme's title.
QString sourceTitle(PanelTheme theme);
// The theme's three opaque sRGB colours, leading to trailing; none for `none`.
std::vector<QColor> gradientColors(PanelTheme theme);
// The one opacity a theme's gradient is drawn with in an appearance; 0 for `none` and for a text
// that is no theme.
double gradientOpacity(std::optional<PanelTheme> theme, screens::Appearance appearance);

} // namespace PanelThemes

} // namespace velmor
