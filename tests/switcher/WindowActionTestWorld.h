#pragma once
#include "actions/ActionTrace.h"
#include "platform/ax/Accessibility.h"
#include "platform/events/ModifierFlags.h"
#include "platform/sim/EventsBackend.h"
#include "support/KeyNames.h"
#include "support/TestPictures.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include "AppHotkeyTestWorld.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

#include <gmock/gmock.h>

namespace velmor::test {

// The app hot key's desktop (Mail 501 with 101 and 102 on Space 11, 103 on Space 12; Notes 502 with
// 201 on Space 12) with a session opened over Mail's cards as the hot key opens it. The window
// actions' trace is collected as `event phase wid` lines.
class WindowActionTest : public AppHotkeyTest {
protected:
    WindowActionTest()
    {
        ActionTrace::shared().setSink([this](const QString& event, const platform::ValueDict& fields) {
            QString line = event;
            if (auto phase = fields.find(QStringLiteral("phase")); phase != fields.end())
                line += QLatin1Char(' ') + phase->second.asString().value_or(QString());
            if (auto wid = fields.find(QStringLiteral("wid")); wid != fields.end())
                line += QLatin1Char(' ') + QString::number(wid->second.asInt64().value_or(0));
            actions.push_back(line);
        });
    }
    ~WindowActionTest() override { ActionTrace::shared().setSink(nullptr); }

    // Mail's session in the scope given, over the loader's cards, the highlight on `selected`.
    void openMail(const QString& scope = QStringLiteral("current"), std::optional<uint32_t> selected = std::nullopt)
    {
        setScope(scope);
        std::vector<AXWindowInfo> cards;
        switcher().windowInventory().loadAppWindows(WindowLoadUse::loadAppWindows, 0, app(kMail), true, nullptr,
                                  [&](const LoadedWindows& record) { cards = record.cards; });
        env.settle();
        sim.events().setModifiers(events::kCommandFlag);
        switcher().openSwitcherSession(app(kMail), cards, kTab, events::kCommandFlag);
        env.settle();
        if (selected) select(*selected);
        entries.clear();
        actions.clear();
        loads.clear();
    }
    void select(uint32_t wid)
    {
        const auto& cards = switcher().session().cards();
        for (size_t i = 0; i < cards.size(); ++i)
            if (cards[i].windowID == wid) switcher().session().select(int(i));
    }
    AXWindowInfo* card(uint32_t wid)
    {
        for (AXWindowInfo& c : switcher().session().cardsForTesting())
            if (c.windowID == wid) return &c;
        return nullptr;
    }
    std::vector<uint32_t> cardIDs() { return PanelReflow::windowIDs(switcher().session().cards()); }
    std::set<uint32_t> marked() { return switcher().session().manuallyMinimizedWindowIDs(); }
    bool minimizedInWorld(uint32_t wid) { return sim.window(wid)->minimized; }
    bool frozen(uint32_t wid) { return SwitcherThumbnailCache::frozenEntry(wid).has_value(); }
    // A picture for the card, so that a minimize has a last frame to freeze.
    void givePicture(uint32_t wid)
    {
        const auto& cards = switcher().session().cards();
        for (size_t i = 0; i < cards.size(); ++i)
            if (cards[i].windowID == wid) switcher().session().thumbnailsForTesting()[i] = filledPicture(8, 8);
    }
    // A card for Mail's window 104 on Space 11, a surface that no element stands for.
    void addElementlessCard()
    {
        sim.openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral("Surface"), .spaces = {11},
                        .element = sim::ElementKind::none});
        env.settle();
        AXWindowInfo surface = switcher().session().cards().front();
        surface.window.reset();
        surface.windowID = 104;
        surface.title = QStringLiteral("Surface");
        surface.isMinimized = surface.isFullscreen = false;
        surface.desktopIndex.reset();
        switcher().session().cardsForTesting().push_back(surface);
        switcher().session().thumbnailsForTesting().emplace_back(filledPicture(8, 8));
    }
    void setMailBehaviour(const std::function<void(sim::AppBehaviour&)>& change)
    {
        sim::AppBehaviour behaviour = sim.app(kMail)->behaviour;
        change(behaviour);
        sim.setBehaviour(kMail, behaviour);
    }
    QStringList actionsMatching(const QString& prefix) const
    {
        QStringList out;
        for (const QString& line : actions)
            if (line.startsWith(prefix)) out << line;
        return out;
    }

    QStringList actions;
};

} // namespace velmor::test
