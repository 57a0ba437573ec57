#pragma once
// A switcher panel open on one 2560 × 1440 display at scale 2 (five columns, three rows a page)
// with Mail in front and `cards` of its cards, each pictured in its own colour or blank.
#include "SimBenchWorld.h"
#include "model/AXWindowInfo.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"

#include <QColor>
#include <QImage>

namespace velmor {

inline void openMailPanel(SimBenchWorld& world, int cards, bool pictured)
{
    world.desktop.install();
    world.desktop.addDisplay({.id = 1, .frame = {0, 0, 2560, 1440}, .scale = 2}).addSpace();
    world.desktop.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                             .frontmost = true});
    world.time.runUntilIdle();
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.session().cardsForTesting().clear();
    s.session().thumbnailsForTesting().clear();
    for (int i = 0; i < cards; ++i) {
        AXWindowInfo card;
        card.windowID = uint32_t(101 + i);
        card.title = QStringLiteral("Window %1 – 文档").arg(i + 1);
        card.owner.pid = 501;
        s.session().cardsForTesting().push_back(card);
        if (!pictured) {
            s.session().thumbnailsForTesting().emplace_back(std::nullopt);
            continue;
        }
        QImage image(448, 330, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv((i * 40) % 360, 80, 230));
        s.session().thumbnailsForTesting().emplace_back(image);
    }
    s.session().select(0);
    s.session().setThumbHeight(165);
    s.panelWindows().showSwitcherPanel();
}

} // namespace velmor
