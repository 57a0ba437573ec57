#pragma once
#include "switcher/AppWindowSwitcher.h"

#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/screens/Panel.h"
#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"

#include <gmock/gmock.h>

#include <ostream>

namespace velmor {
namespace platform {
inline void PrintTo(const ScreenRect& r, std::ostream* os)
{
    *os << "[" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]";
}
inline void PrintTo(const ServerRect& r, std::ostream* os)
{
    *os << "server [" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]";
}
} // namespace platform

namespace test {

// A switcher on one 1920 × 1080 display (visible 1920 × 1055 under the menu bar, at the origin),
// whose panel opens the way a session opens it: the cards are set, then showSwitcherPanel. Mail
// (501) is the active app. Entry points the panel calls are noted in `entries`.
class SwitcherPanelFixture : public SimTest {
protected:
    SwitcherPanelFixture()
    {
        test::ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}}).addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                       .frontmost = true});
        env.settle();
        token = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
            entries.push_back(name + argsText(args));
        });
    }
    ~SwitcherPanelFixture() override { removeEntryTraceSink(token); }

    static QString argsText(const platform::ValueDict& args)
    {
        QStringList parts;
        for (const auto& [k, v] : args) parts << k + QLatin1Char('=') + QString::number(v.asInt64().value_or(0));
        return parts.isEmpty() ? QString() : QLatin1Char(' ') + parts.join(QLatin1Char(' '));
    }

    static std::vector<AXWindowInfo> cards(int count)
    {
        std::vector<AXWindowInfo> out;
        for (int i = 0; i < count; ++i) {
            AXWindowInfo card;
            card.windowID = uint32_t(101 + i);
            card.title = QStringLiteral("Window %1").arg(i + 1);
            card.owner.pid = 501;
            out.push_back(card);
        }
        return out;
    }

    // The cards set as a session sets them, then the panel shown.
    void open(int count, int index = 0)
    {
        s.session().cardsForTesting() = cards(count);
        s.session().thumbnailsForTesting().assign(size_t(count), std::nullopt);
        s.session().select(index);
        s.session().setThumbHeight(165);
        s.panelWindows().showSwitcherPanel();
    }

    screens::Panel& panel() { return s.switcherWindow()->window(); }
    static void set(const char* k, platform::Value v) { defaults::set(QString::fromLatin1(k), std::move(v)); }

    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    std::vector<QString> entries;
    int token = 0;
};

} // namespace test
} // namespace velmor
