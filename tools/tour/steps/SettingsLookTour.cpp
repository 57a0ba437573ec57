// The switcher's look cards as the settings page's two columns place them: the names-and-icons card
// on the left and the panel card on the right, in the light and the dark appearance, on macOS 15.5
// and 26.0. Above: fresh. Below: the floating title style with its rows, the ring split popup (its
// position row dimmed), the offsets stepped, a selection colour applied, and the title colour's
// popover open above its swatch.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/SettingsColorRow.h"
#include "settings/SettingsStepperField.h"
#include "settings/SwitcherColorRows.h"
#include "settings/SwitcherPositionRows.h"
#include "tour/SettingsTourPage.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velmor::tour {

namespace {

const QStringList kLookKeys = {"switcher.titleStyle",     "switcher.splitLayoutStyle", "switcher.offsetX",
                               "switcher.offsetY",        "switcher.titleColor",       "switcher.selectionColor",
                               "switcher.floatTitleGlass", "switcher.floatTitleOpacity"};

class LookColumns : public QWidget {
public:
    LookColumns()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(22, 20, 22, 20);
        row->setSpacing(18);
        names = new NameStyleSection;
        panel = new PanelSection;
        for (PreferenceCard* card : {static_cast<PreferenceCard*>(names), static_cast<PreferenceCard*>(panel)}) {
            card->setFixedWidth(379);
            row->addWidget(card, 0, Qt::AlignTop);
        }
    }

    // The page at the height of its taller column; an open colour popover is drawn where it stands,
    // the picture growing upwards when the popover reaches above the page.
    QImage picture(QWidget* popover)
    {
        settleSettingsLayout(*this);
        resize(820, layout()->sizeHint().height());
        backdrop->setGeometry(rect());
        backdrop->lower();
        const QRect popoverRect = popover ? QRect(mapFromGlobal(popover->geometry().topLeft()), popover->size()) : QRect();
        const int above = std::max(0, -popoverRect.top() + 10);
        QImage image(size() + QSize(0, above), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        render(&painter, QPoint(0, above), QRegion(), QWidget::DrawChildren);
        if (popover) {
            const QPoint at = popoverRect.topLeft() + QPoint(0, above);
            // The popover's own window background, as the system draws it under the content (the
            // popover is a window of its own, in the system's appearance).
            const bool dark = screens::effectiveAppearance() == screens::Appearance::dark;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
            painter.setBrush(dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(0xF6, 0xF6, 0xF6));
            painter.drawRoundedRect(QRectF(at, popover->size()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            popover->render(&painter, at, QRegion(), QWidget::DrawChildren);
        }
        painter.end();
        return image;
    }

    NameStyleSection* names;
    PanelSection* panel;

private:
    PreferencePageBackground* backdrop;
};

const TourStepRegistrar settingsLookStep(706, QStringLiteral("settings-look"), [](TourContext& tour) {
    struct Version {
        int major, minor;
    };
    for (const Version version : {Version{15, 5}, Version{26, 0}}) {
        tour.desktop().setOsVersion(version.major, version.minor);
        for (screens::Appearance appearance : {screens::Appearance::light, screens::Appearance::dark}) {
            for (const QString& key : kLookKeys) defaults::remove(key);
            LookColumns page;
            setForcedAppearance(page, appearance);
            page.show();
            tour.environment().runUntilIdle();
            const QImage fresh = page.picture(nullptr);

            defaults::set(QStringLiteral("switcher.titleStyle"), platform::Value(QStringLiteral("float")));
            defaults::set(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(QStringLiteral("radial")));
            for (int i = 0; i < 3; ++i) page.panel->positionRows()->offsetXField()->press(true);
            page.panel->positionRows()->offsetYField()->press(false);
            page.names->colorRows()->selectionColorRow()->apply(Color::sRGB(1, 0.62, 0.04));
            SettingsColorRow& title = *page.names->colorRows()->titleColorRow();
            // The popover opens above the swatch; the page is laid out first so it lands in place.
            page.picture(nullptr);
            title.openPopover();
            tour.environment().runUntilIdle();
            const QImage changed = page.picture(title.popover());
            if (title.popover()) title.popover()->cancel();
            tour.environment().runUntilIdle();
            saveStacked(tour, fresh, changed,
                        QStringLiteral("settings-look-%1-%2")
                            .arg(version.major == 26 ? QStringLiteral("os26") : QStringLiteral("os15"),
                                 screens::rawValue(appearance)));
        }
    }
    for (const QString& key : kLookKeys) defaults::remove(key);
    tour.desktop().setOsVersion(15, 5);
});

} // namespace

} // namespace velmor::tour
