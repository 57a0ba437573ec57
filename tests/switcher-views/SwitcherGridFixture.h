#pragma once
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher-views/WindowSwitcherView.h"

#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace velmor::test {

// A grid hosted offscreen on the virtual clock, with everything it reports recorded.
class SwitcherGridTest : public SimTest {
protected:
    void SetUp() override { ensureQtApplication(); }

    // A panel of `columns` columns and `rows` rows per page with the default metrics.
    static QSize panelSize(int columns, int rows) { return QSize(260 * columns + 28, 241 * rows + 24); }

    WindowSwitcherView view(int count, int selection = 0)
    {
        WindowSwitcherView v;
        for (int i = 0; i < count; ++i) {
            AXWindowInfo w;
            w.windowID = static_cast<uint32_t>(100 + i);
            w.title = QStringLiteral("Window %1").arg(i);
            v.windows.push_back(w);
        }
        v.selectedIndex = selection;
        v.onCardFrames = [this](const std::map<int, QRectF>& f) { frames.push_back(f); };
        v.onSelectedThumbFrame = [this](const QRectF& f) { selected.push_back(f); };
        v.onWindowTap = [this](int i) { taps.push_back(i); };
        v.onPinnedPageTurnStarted = [this](int id) {
            started.push_back(id);
            return answer;
        };
        v.onPinnedPageTurnLanded = [this](int id, std::pair<int, int> rows) {
            landed.emplace_back(id, rows.first, rows.second);
        };
        return v;
    }

    // Hosts a value in a panel of a size; the first layout is its appearance.
    WindowSwitcherHostingView& show(const WindowSwitcherView& v, QSize size)
    {
        host = std::make_unique<WindowSwitcherHostingView>(v);
        host->resize(size);
        host->layoutNow();
        return *host;
    }
    // A new value for the hosted view, built from its current one.
    template <class Change>
    void change(Change&& edit)
    {
        WindowSwitcherView next = host->rootView();
        edit(next);
        host->setRootView(std::move(next));
    }

    // The slot of a window as the grid draws it now; none when it shows no cell for it.
    std::optional<WindowSwitcherHostingView::ShownCell> cell(uint32_t wid) const
    {
        for (const WindowSwitcherHostingView::ShownCell& c : host->shownCells())
            if (c.wid == wid) return c;
        return std::nullopt;
    }

    std::unique_ptr<WindowSwitcherHostingView> host;
    std::vector<std::map<int, QRectF>> frames;
    std::vector<QRectF> selected;
    std::vector<int> taps;
    std::vector<int> started;
    std::vector<std::tuple<int, int, int>> landed;
    bool answer = true;
};

} // namespace velmor::test
