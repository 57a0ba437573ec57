/*
 * Puts cards, pictures and a panel into the shared switcher by hand, then turns what the capture
 * trace reports into short lists a test can compare. A sink set in SetUp() appends each event to
 * one vector, and liveBatches(), liveFrames() and liveStateTimes() filter that vector. It keeps
 * growing through a test, so a test clears it before a step it wants to see alone. open() has to
 * come before tick(), which needs the cards, and it can be called again for a fresh session.
 */
#pragma once
// The fixture of the live thumbnail tests: Mail's windows 101… on one 1920 × 1080 display, a bare
// SwitcherPanel of eight-card pages over them, and the capture trace collected with its times.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"

#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sim/WindowRenderer.h"
#include "support/CardInfo.h"
#include "support/TestPictures.h"
#include "support/SimEnvironment.h"
#include "support/ValueNumbers.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "thumbnails/SelectedWindowVideoStreamer.h"
#include "thumbnails/SwitcherCaptureTrace.h"

#include <gmock/gmock.h>

namespace velmor::test {

class LiveThumbnailTest : public SimTest {
protected:
    static constexpr int32_t kPid = 501;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();

    struct Event {
        QString name;
        platform::ValueDict fields;
        // This is the uptime at which the sink received the event; it is not read from the event's
        // fields.
        double time = 0;
    };
    std::vector<Event> traced;

    void SetUp() override
    {
        ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}}).addSpace();
        sim.launchApp({.pid = kPid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        SwitcherCaptureTrace::shared().setSink([this](const QString& event, const platform::ValueDict& fields) {
            traced.push_back({event, fields, dispatch::uptime()});
        });
        env.settle();
    }
    void TearDown() override
    {
        // The refresh is stopped before the sink is removed, and the sink has to go because its
        // lambda holds this fixture by pointer, while the trace is shared and outlives it.
        s.liveThumbnails().stopLiveThumbnails();
        SwitcherCaptureTrace::shared().setSink(nullptr);
    }

    static void set(const char* k, const char* v) { defaults::set(QString::fromLatin1(k), platform::Value(QString::fromUtf8(v))); }

    static AXWindowInfo card(uint32_t wid) { return cardInfo(wid, kPid, QStringLiteral("W%1").arg(wid)); }
    // A plain card picture at the canvas: any capture of a window differs from it.
    static QImage placeholder() { return filledPicture(448, 330, Qt::transparent); }

    // Windows 101… with a picture each, a panel of 8-card pages and the selection at `index`.
    void open(int count, int index = 0)
    {
        std::vector<AXWindowInfo> cards;
        for (int i = 0; i < count; ++i) {
            const uint32_t wid = uint32_t(101 + i);
            // A test may call open() several times. Windows that already exist are kept, so only
            // the cards, the pictures and the panel are built anew.
            if (!sim.window(wid))
                sim.openWindow({.wid = wid, .pid = kPid, .title = QStringLiteral("W%1").arg(wid), .frame = {100, 100, 800, 600}});
            cards.push_back(card(wid));
        }
        env.settle();
        s.session().cardsForTesting() = cards;
        QImage picture = placeholder();
        picture.fill(Qt::darkGray);
        s.session().thumbnailsForTesting().assign(cards.size(), picture);
        s.session().select(index);
        s.session().setThumbHeight(165);
        s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{0, 0, 1068, 600}));
        // Each open() counts as a new session, so a capture still under way from an earlier one is
        // recognized as stale and does not touch the new cards.
        s.session().setGenerationForTesting(s.session().generation() + 1);
        if (count >= 8) {
            EXPECT_EQ(s.panelWindows().pageLayout().cardsPerPage, 8);
        }
    }

    std::vector<int64_t> liveBatches() const
    {
        // The ids of all live batches are joined in order, so the result shows which windows were
        // captured but not how they were split into batches.
        std::vector<int64_t> out;
        for (const Event& e : traced)
            if (e.name == u"batch" && e.fields.at(QStringLiteral("by")).asString() == u"live")
                for (int64_t wid : numbers(e.fields.at(QStringLiteral("wids")))) out.push_back(wid);
        return out;
    }
    // "wid result[ reason]" per liveFrame line.
    std::vector<QString> liveFrames() const
    {
        std::vector<QString> out;
        for (const Event& e : traced) {
            if (e.name != u"liveFrame") continue;
            QString line = QStringLiteral("%1 %2").arg(*e.fields.at(QStringLiteral("wid")).asInt64())
                               .arg(*e.fields.at(QStringLiteral("result")).asString());
            // Lines with no reason, such as those for applied frames, end after the result.
            if (const std::optional<QString> reason = e.fields.at(QStringLiteral("reason")).asString()) line += u' ' + *reason;
            out.push_back(line);
        }
        return out;
    }
    std::vector<double> liveStateTimes(const char* state) const
    {
        std::vector<double> out;
        for (const Event& e : traced)
            if (e.name == u"live" && e.fields.at(QStringLiteral("state")).asString() == QString::fromLatin1(state))
                out.push_back(e.time);
        return out;
    }
    // The cast to a reference throws if the streamer is of another type, so a test stops there and
    // does not go on with a wrong object.
    SelectedWindowVideoStreamer& streamer() { return dynamic_cast<SelectedWindowVideoStreamer&>(*s.liveThumbnails().videoStreamer()); }
    std::optional<QImage> box(uint32_t wid) const { return s.liveThumbnails().frames()->frame(wid); }
    // One tick and everything it started.
    void tick()
    {
        s.liveThumbnails().liveThumbnailTick();
        // The 0.1 s lets a capture without an added cost deliver its result. A test that makes
        // captures slower has to advance the time itself.
        env.advance(0.1);
    }
};

} // namespace velmor::test
