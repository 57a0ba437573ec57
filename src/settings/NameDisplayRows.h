#pragma once
// The first rows of the names card: the status icons on the thumbnails, full or shortened titles,
// the title style, and, exactly while the style stored is "scroll" (the default), the scrolling
// speed. The rows follow the style's key, so a pick removes or brings back the speed row at once;
// a hidden row keeps its value. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class TitleScrollSpeedRow;

class NameDisplayRows : public PreferenceRowGroup {
public:
    explicit NameDisplayRows(QWidget* parent = nullptr);

    static inline const QString kTitleStyleKey = QStringLiteral("switcher.titleStyle");
    static inline const QString kDefaultTitleStyle = QStringLiteral("scroll");

    static const SettingsToggleDefinition& iconsToggle();
    // The title mode, then the title style.
    static const std::vector<SettingsChoiceDefinition>& choices();
    // The title style as the rows read it.
    static QString titleStyle();

    TitleScrollSpeedRow* scrollSpeedRow() const { return scrollSpeed; }

private:
    void follow();

    TitleScrollSpeedRow* scrollSpeed;
    defaults::Observation styleObservation;
};

} // namespace velmor
