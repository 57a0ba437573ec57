// The switcher views: `dump live` prints the live thumbnails by their field names (the mode, the
// dwell and resume state, the pacer, the live-frame boxes and the selected card's video); `snapshot card` renders one card of the open panel as the card view draws it, or,
// with `margin`, as the close path takes its still picture.

#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/PanelCardSnapshot.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/commands/SnapshotKinds.h"
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherFramePacer.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "thumbnails/SelectedWindowVideoSession.h"
#include "thumbnails/SelectedWindowVideoStreamer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// Reports the switcher's live thumbnails as JSON and renders single cards of the panel as images.
// The dump reads the live thumbnail state, the frame pacer, the frame boxes and the video streamer
// behind the selected card, and writes null where an optional part is absent. The card snapshot
// takes its picture from the view on show if there is one, and otherwise from a view made from the
// same card's content for that one picture.
QJsonValue sizeJson(const std::optional<QImage>& image)
{
    if (!image) return QJsonValue();
    return QJsonArray{image->width(), image->height()};
}

QJsonValue videoJson(const AppWindowSwitcher& s)
{
    // The switcher gives the streamer by its base type. Without a streamer, or with one of another
    // type, the cast gives null and the whole video field prints as null.
    const auto* streamer = dynamic_cast<const SelectedWindowVideoStreamer*>(s.liveThumbnails().videoStreamer().get());
    if (!streamer) return QJsonValue();
    QJsonValue request;
    if (const std::optional<SelectedWindowVideoRequest>& r = streamer->request)
        request = QJsonObject{{"windowID", qint64(r->windowID)},
                              {"frameRate", r->frameRate},
                              {"maxPixelWidth", r->maxPixelWidth},
                              {"maxPixelHeight", r->maxPixelHeight},
                              {"canvasSize", QJsonArray{r->canvasSize.width, r->canvasSize.height}},
                              {"imageFit", r->imageFit}};
    QJsonValue session;
    // Stays false without a running session, and also while that session has no output object to
    // ask.
    bool deliveryScheduled = false;
    if (const std::shared_ptr<SelectedWindowVideoSession>& running = streamer->session) {
        session = QJsonObject{{"captureState", rawValue(running->captureState)},
                              {"stopRequestedDuringStart", running->stopRequestedDuringStart}};
        deliveryScheduled = running->output && running->output->isDeliveryScheduled();
    }
    return QJsonObject{{"request", request},
                       {"streamingWindowID", streamer->streamingWindowID ? QJsonValue(qint64(*streamer->streamingWindowID)) : QJsonValue()},
                       {"startPending", streamer->isStartPending()},
                       {"session", session},
                       {"deliveryScheduled", deliveryScheduled}};
}

const DumpRegistrar liveDump("live", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    out.add(key("mode"), rawValue(s.liveThumbnails().liveThumbnailMode()));
    out.add(key("liveSelectedWID"), s.liveThumbnails().selectedWID() ? QJsonValue(static_cast<qint64>(*s.liveThumbnails().selectedWID())) : QJsonValue());
    out.add(key("liveSelectedSince"), s.liveThumbnails().selectedSince());
    out.add(key("liveThumbnailResumePending"), s.liveThumbnails().isResumePending());
    out.add(key("liveThumbnailResumeGeneration"), s.liveThumbnails().resumeGeneration());
    const SwitcherFramePacer& pacer = *s.liveThumbnails().pacer();
    out.add(key("pacer"), QJsonObject{{"running", pacer.isRunning()},
                                      {"interval", pacer.interval},
                                      {"frameCount", pacer.frameCount()}});
    QJsonObject boxes;
    // JSON keys must be text, so window 42 is listed under "42". A box without a frame is still
    // listed, with a null image.
    for (const auto& [wid, box] : s.liveThumbnails().frames()->allBoxes())
        boxes[QString::number(wid)] = QJsonObject{{"image", sizeJson(box->image())}, {"sourceFadeClaimed", box->sourceFadeClaimed}};
    out.add(key("boxes"), boxes);
    out.add(key("video"), videoJson(s));
});

QImage renderCard(ScenarioContext&, const ScriptLine& line)
{
    const QString indexText = line.required(key("index"));
    const int index = static_cast<int>(ScriptLine::toNumber(indexText, key("snapshot card index")));
    // The still picture is made from the index alone, so scale= plays no part on this path.
    if (line.hasWord(key("margin"))) return panelCardSnapshot(index, key("snapshot card"));
    const OpenPanelCard open = openPanelCard(index, key("snapshot card"));
    // Without scale= the screen's own scale is used, so on a screen of scale 2 the view is asked
    // for a picture at 2. The check below covers both sources, as zero or less gives no picture to
    // draw.
    const double scale = line.optionalNumber(key("scale")).value_or(open.screenScale);
    if (scale <= 0) throw ScriptError(key("snapshot card: scale= must be above 0"));
    if (const SwitcherCardView* shown = open.view()) return shown->picture(scale);
    // No view shows this card now, so one is built from its content. It lives until the return,
    // which is enough because the picture is handed back as a QImage value.
    SwitcherCardView standIn(open.content());
    return standIn.picture(scale);
}

const SnapshotRegistrar cardSnapshot(key("card"), {{key("index"), key("scale")}, {key("margin")}, renderCard});

} // namespace

} // namespace velmor::scenario
