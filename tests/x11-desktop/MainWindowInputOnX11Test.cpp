// The main window worked as a user works it on a real X11 desktop: velmor --desktop=x11 started
// normally under openbox over an ordinary xterm, typed into, clicked, scrolled and tabbed through
// XTEST. Where to click comes from a twin of the main view laid out in the test's own process by
// the same code at the window's size (off screen, English, the X11 desktop's capabilities): a user
// sees where each control is, the test asks the twin. What is checked is what the screen shows and
// which windows velmor has.

#include "VelmorOnX11.h"

#include "launcher/DockAppStore.h"
#include "main-window/AddAppDialog.h"
#include "main-window/AppPickerView.h"
#include "main-window/AppRouter.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/SearchTextField.h"
#include "platform/system/Capability.h"
#include "settings/AboutAppInfoBlock.h"
#include "settings/ContactLinkRow.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/SettingsColorSwatch.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/SettingsStepper.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/SettingsView.h"
#include "support/CapabilityOverlay.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "support/ScreenFramebuffer.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QComboBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>

namespace velmor::x11::endtoend {

namespace {

// The main view as velmor lays it out on this desktop, in the test's process.
class MainViewTwin {
public:
    explicit MainViewTwin(QSize windowSize, std::vector<DockApp> apps = {})
        : capabilities({{system::Capability::accessPermissions, false},
                        {system::Capability::systemDock, false},
                        {system::Capability::systemGlass, false}})
    {
        env.sim.setPreferredLanguages({QStringLiteral("en")});
        test::installShippedTranslations();
        LocalizationObserver::setLanguage(*appLanguageFromRaw(QStringLiteral("en")));
        DockAppStore::shared().assignApps(std::move(apps));
        view = std::make_unique<MainView>();
        view->resize(windowSize);
        view->ensureLaidOut();
        env.advance(1.0); // the loading cover gone
    }

    MainView& main() { return *view; }
    AppRouter& router() { return view->router(); }
    QWidget* content(MainViewLayer::Kind kind)
    {
        env.settle();
        MainViewLayer* layer = view->layer(kind);
        return layer ? layer->content() : nullptr;
    }
    QPointF inCard(MainViewLayer::Kind kind, QPointF point) { return view->layer(kind)->cardFrame().topLeft() + point; }
    SettingsView& settings()
    {
        if (!view->router().overlay()) view->router().showSettings();
        return *dynamic_cast<SettingsView*>(content(MainViewLayer::Kind::settings));
    }
    // A control's frame in the main view, the settings page scrolled as it is now.
    QRectF onPage(const QWidget& control)
    {
        SettingsView& page = settings();
        return page.frameOf(control).translated(view->layer(MainViewLayer::Kind::settings)->cardFrame().topLeft());
    }
    // The first control of a type on the page (top to bottom, left column first) that shows, is
    // enabled and is `such`.
    template <class Control>
    Control* first(const std::function<bool(const Control&)>& such = {})
    {
        SettingsView& page = settings();
        Control* found = nullptr;
        for (QWidget* w : page.findChildren<QWidget*>()) {
            auto* control = dynamic_cast<Control*>(w);
            if (!control || !w->isVisibleTo(&page) || !w->isEnabled() || (such && !such(*control))) continue;
            if (!found || page.contentFrameOf(*w).top() < page.contentFrameOf(*found).top()) found = control;
        }
        return found;
    }
    void key(events::KeyCode code, events::ModifierFlags flags = 0)
    {
        events::AppEvent down;
        down.type = events::kEventKeyDown;
        down.keyCode = code;
        down.modifierFlags = flags;
        if (!view->keyDown(down) && code == events::key::kEscape) view->dismissTopLayer();
        env.settle();
    }

    test::SimEnvironment env;
    test::CapabilityOverlay capabilities;
    std::unique_ptr<MainView> view;
};

QPoint rounded(QPointF p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

// Pixels whose luma is below `below`: text and glyphs on the light glass.
int darkPixels(const QImage& picture, int below = 110)
{
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < below;
    return dark;
}

// The focus ring over a light page: the accent blue at half opacity, far bluer than red.
bool ringColoured(QRgb c) { return qBlue(c) - qRed(c) > 70 && qBlue(c) > 200; }

// The pixels of `now` in the ring's colour that were not in `before` (the same size), and the
// rectangle around them.
int newRingPixels(const QImage& before, const QImage& now, QRect* around)
{
    int count = 0;
    *around = QRect();
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            if (!ringColoured(now.pixel(x, y)) || ringColoured(before.pixel(x, y))) continue;
            ++count;
            *around |= QRect(x, y, 1, 1);
        }
    return count;
}

class MainWindowInputOnX11 : public VelmorOnX11 {
protected:
    // Desktop entries, each running `true`: Alpha, Beta, Gamma, Café, 计算器 and `tools` more
    // ("Tool 00" …), enough that the pickers scroll.
    void writeApps(int tools)
    {
        for (const QString& name : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")})
            writeDesktopEntry(name.toLower(), name, QStringLiteral("true"), name);
        writeDesktopEntry(QStringLiteral("cafe"), QStringLiteral("Café"), QStringLiteral("true"), QStringLiteral("Cafe"));
        writeDesktopEntry(QStringLiteral("calculator"), QStringLiteral("计算器"), QStringLiteral("true"), QStringLiteral("Calculator"));
        for (int i = 0; i < tools; ++i) {
            const QString name = QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0'));
            writeDesktopEntry(QStringLiteral("tool%1").arg(i), name, QStringLiteral("true"), name);
        }
    }
    // Velmor started normally, its main window shown, key and settled; the twin made at the screen's size.
    void startShown(std::vector<DockApp> apps = {})
    {
        for (const DockApp& app : apps) addLauncherApp(app);
        ASSERT_NE(startXterm(QStringLiteral("term"), {}, 40, 40), xcb_window_t(XCB_NONE));
        ASSERT_TRUE(startVelmor(false));
        ASSERT_TRUE(waitUntil(QStringLiteral("velmor's main window is shown and active"),
                              [&] { return (window = mainWindow()) != XCB_NONE && activeWindow() == window; },
                              [&] { return describeDesktop(); }));
        // The view is laid out over the whole screen, whatever part of it the window shows: where
        // nothing composites the window is cut to what the view draws, and moves as that changes.
        area = QRect(QPoint(0, 0), screenPicture().size());
        ASSERT_TRUE(waitStill(area));
        twin = std::make_unique<MainViewTwin>(area.size(), std::move(apps));
    }
    xcb_window_t mainWindow() const
    {
        for (xcb_window_t w : stackingFrontToBack()) {
            const auto pid = user->property(user->requestProperty(w, Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
            if (pid && int64_t(*pid) == velmorPid() && !minimized(w)) return w;
        }
        return XCB_NONE;
    }
    bool running() const { return velmor && velmor->state() == QProcess::Running; }

    // Until the screen in `region` stays the same for a few reads in a row (animations over).
    ::testing::AssertionResult waitStill(const QRect& region)
    {
        QImage last = screenPicture(region);
        int same = 0;
        return waitUntil(QStringLiteral("the screen settles"),
                         [&] {
                             const QImage now = screenPicture(region);
                             same = now == last ? same + 1 : 0;
                             last = now;
                             return same >= 15;
                         },
                         [&] { return QStringLiteral("velmor running: %1; ").arg(running()) + describeDesktop(); });
    }
    ::testing::AssertionResult waitChanged(const QRect& region, const QImage& before, const QString& what)
    {
        return waitUntil(what, [&] { return screenPicture(region) != before; }, [&] { return describeDesktop(); });
    }

    QPoint onScreen(QPointF inView) const { return area.topLeft() + rounded(inView); }
    QRect onScreen(const QRectF& inView) const { return inView.toAlignedRect().translated(area.topLeft()); }
    QImage picture(const QRectF& inView) const { return screenPicture(onScreen(inView)); }
    void click(QPointF inView) { VelmorOnX11::click(onScreen(inView).x(), onScreen(inView).y()); }
    // Wheel notches (negative: toward the end) with the pointer at a point of the view.
    void wheel(QPointF inView, int notches)
    {
        movePointer(onScreen(inView).x(), onScreen(inView).y());
        for (int i = 0; i < std::abs(notches); ++i) {
            pressButton(notches < 0 ? 5 : 4);
            releaseButton(notches < 0 ? 5 : 4);
        }
    }
    // The settings page scrolled by whole notches until `control` shows whole, in velmor and in the
    // twin alike.
    void bringIntoView(QWidget& control)
    {
        SettingsView& page = twin->settings();
        const QRectF frame = page.contentFrameOf(control);
        const double visible = page.height() - SettingsView::kFeatherWidth;
        int notches = 0;
        while (notches * kWheelNotch + visible < frame.bottom() && notches * kWheelNotch < page.maxScrollOffset()) ++notches;
        const int more = notches - int(std::lround(page.scrollOffset() / kWheelNotch));
        if (more == 0) return;
        const QImage before = screenPicture(card(MainViewLayer::Kind::settings));
        wheel(card(MainViewLayer::Kind::settings).center() - area.topLeft(), -more);
        page.scrollTo(notches * kWheelNotch);
        ASSERT_TRUE(waitChanged(card(MainViewLayer::Kind::settings), before, QStringLiteral("the page scrolls")));
        ASSERT_TRUE(waitStill(card(MainViewLayer::Kind::settings)));
    }
    // The pointer out of the way (the screen shows it where it is), over the window's empty edge.
    void parkPointer() { movePointer(area.right() - 1, area.bottom() - 1); }
    void type(const QString& text)
    {
        for (const QChar c : text) tap(events::KeySymbol(c.toLower().unicode()));
    }
    // The card of a layer, on the screen.
    QRect card(MainViewLayer::Kind kind) const { return onScreen(twin->main().layer(kind)->cardFrame()); }
    // Opens a layer through the controls a user clicks, and waits until it has settled.
    void openSettings()
    {
        LauncherDock& dock = twin->main().dock();
        click(dock.tileFrame(dock.tiles().size() - 1).center());
        twin->settings();
        ASSERT_TRUE(waitStill(card(MainViewLayer::Kind::settings)));
    }
    void openAddApp()
    {
        LauncherDock& dock = twin->main().dock();
        const int popupsBefore = velmorRootWindows();
        click(dock.tileFrame(dock.tiles().size() - 2).center());
        // The add menu: its third item adds by hand.
        ASSERT_TRUE(waitUntil(QStringLiteral("the add menu is open"), [&] { return velmorRootWindows() > popupsBefore; }, [&] { return describeDesktop(); }));
        for (int i = 0; i < 3; ++i) tap(kDown);
        tap(kReturn);
        twin->router().setAddAppRoute(AddAppRoute{});
        ASSERT_TRUE(twin->content(MainViewLayer::Kind::addApp));
        ASSERT_TRUE(waitStill(card(MainViewLayer::Kind::addApp)));
    }
    // Velmor's menus and popovers open now: its windows on the root (the window manager's frame
    // holds the main window).
    int velmorRootWindows() const
    {
        const std::vector<RootWindow> mapped = mappedRootWindows();
        return int(std::count_if(mapped.begin(), mapped.end(), [](const RootWindow& w) { return w.velmors; }));
    }

    // The top layer's card once it has come and settled, the twin's router following.
    void openAppPicker()
    {
        auto* dialog = dynamic_cast<AddAppDialog*>(twin->content(MainViewLayer::Kind::addApp));
        ASSERT_TRUE(dialog);
        click(twin->inCard(MainViewLayer::Kind::addApp, dialog->chooseButtonFrame().center()));
        twin->router().setAppPickerPresented(true);
        ASSERT_TRUE(twin->content(MainViewLayer::Kind::appPicker));
        ASSERT_NO_FATAL_FAILURE(waitLoaded(MainViewLayer::Kind::appPicker));
    }
    void openIgnoredAppsPicker()
    {
        auto* section = twin->first<GlobalIgnoredAppsSection>();
        ASSERT_TRUE(section);
        ASSERT_NO_FATAL_FAILURE(bringIntoView(*section->addButton()));
        click(twin->onPage(*section->addButton()).center());
        twin->router().setIgnoredAppsPickerPresented(true);
        ASSERT_TRUE(twin->content(MainViewLayer::Kind::ignoredApps));
        ASSERT_NO_FATAL_FAILURE(waitLoaded(MainViewLayer::Kind::ignoredApps));
    }
    // A picker's list once its scan has filled it: its first rows show names.
    void waitLoaded(MainViewLayer::Kind picker)
    {
        parkPointer();
        ASSERT_TRUE(waitUntil(QStringLiteral("the picker lists the apps"), [&] { return darkPixels(pickerRow(picker, 1)) > 20; },
                              [&] { return describeDesktop(); }, kProgramStartWait));
        ASSERT_TRUE(waitStill(card(picker)));
    }
    // A picker's list on the screen, and its row `index` counted from the top of what shows.
    QRect pickerList(MainViewLayer::Kind picker) const
    {
        QWidget* content = twin->main().layer(picker)->content();
        QRectF list;
        if (auto* apps = dynamic_cast<AppPickerView*>(content)) list = apps->listFrame();
        if (auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(content)) list = ignored->listFrame();
        return onScreen(list.translated(twin->main().layer(picker)->cardFrame().topLeft()));
    }
    QImage pickerRow(MainViewLayer::Kind picker, int index) const
    {
        const QRect list = pickerList(picker);
        const int h = int(AppPickerView::kRowHeight);
        return screenPicture(QRect(list.left(), list.top() + index * h, list.width(), h).intersected(list));
    }
    // The search field's text all selected and deleted, as a user clears it.
    void clearSearch()
    {
        press(kControlL);
        tap('a');
        release(kControlL);
        tap(kBackSpace);
    }
    // The wheel over a region, a few notches at a time, until the region stops moving: its end.
    void wheelToEnd(const QRect& region)
    {
        for (int round = 0; round < 40; ++round) {
            const QImage before = screenPicture(region);
            wheel(region.center() - area.topLeft(), -5);
            parkPointer();
            ASSERT_TRUE(waitStill(region));
            if (screenPicture(region) == before) return;
        }
        FAIL() << "the wheel never reached the end";
    }

    static constexpr events::KeySymbol kDown = 0xff54, kReturn = 0xff0d, kControlL = 0xffe3, kShiftL = 0xffe1,
                                       kBackSpace = 0xff08;
    // How far the settings page moves for a mouse's notch.
    static constexpr double kWheelNotch = 36;

    xcb_window_t window = XCB_NONE;
    QRect area;
    std::unique_ptr<MainViewTwin> twin;
};

// A click on a row's title, on the gap under the header and on a control of each kind: each
// reaches what is under it once (a title or a gap nothing, a control its own action, as the screen
// shows), and velmor goes on.
TEST_F(MainWindowInputOnX11, AClickAnywhereOnTheSettingsPageReachesWhatIsUnderIt)
{
    ASSERT_NO_FATAL_FAILURE(startShown());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    SettingsView& twinPage = twin->settings();
    const QRectF header = twin->onPage(*twinPage.header());
    const QRectF gap(header.left(), header.bottom(), header.width(), SettingsView::kStackSpacing);
    const QRectF title = twin->onPage(*twin->first<SettingsRowTitle>());
    const int windowsBefore = velmorRootWindows();
    const QImage gapBefore = picture(gap), titleBefore = picture(title);
    click(gap.center());
    click(QPointF(title.left() + 4, title.center().y()));
    parkPointer();
    ASSERT_TRUE(waitStill(card(MainViewLayer::Kind::settings)));
    EXPECT_TRUE(running());
    EXPECT_EQ(picture(gap), gapBefore) << "a gap does nothing";
    EXPECT_EQ(picture(title), titleBefore) << "a title does nothing";
    EXPECT_EQ(velmorRootWindows(), windowsBefore);

    // What a click shows: a change of the control, that plus a recording a key ends, or a menu or
    // popover, which Esc closes.
    enum class Shows { change, recording, window };
    struct Kind {
        const char* name;
        QWidget* control;
        QWidget* watched; // where the click shows
        double across;    // where on the control, from its leading edge: a segment not chosen yet
        Shows shows;
    };
    auto* stepper = twin->first<SettingsStepper>();
    // A field recording one key.
    auto* singleKey = twin->first<HotkeyRecordField>([](const HotkeyRecordField& field) {
        return field.inputs().mode == KeyRecorder::Mode::singleKey;
    });
    auto* link = twin->first<ContactLinkRow>();
    const std::vector<Kind> kinds = {
        {"switch", twin->first<SettingsSwitch>(), twin->first<SettingsSwitch>(), 0.5, Shows::change},
        {"pop-up button", twin->first<QComboBox>(), nullptr, 0.5, Shows::window},
        {"segmented picker", twin->first<SettingsSegmentedPicker>(), twin->first<SettingsSegmentedPicker>(), 0.85, Shows::change},
        {"help button", twin->first<SettingsHelpButton>(), nullptr, 0.5, Shows::window},
        {"colour swatch", twin->first<SettingsColorSwatch>(), nullptr, 0.5, Shows::window},
        {"record field", singleKey, singleKey, 0.5, Shows::recording},
        {"stepper", stepper ? stepper->upArrow() : nullptr, stepper ? stepper->parentWidget() : nullptr, 0.5, Shows::change},
        {"link", link, link, 0.5, Shows::change},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.control);
        ASSERT_NO_FATAL_FAILURE(bringIntoView(*k.control));
        const QRectF frame = twin->onPage(*k.control);
        const QRect watched = k.watched ? onScreen(twin->onPage(*k.watched)) : QRect();
        const int windows = velmorRootWindows();
        const QImage before = screenPicture(watched);
        click(QPointF(frame.left() + frame.width() * k.across, frame.center().y()));
        parkPointer();
        if (k.shows == Shows::window) {
            EXPECT_TRUE(waitUntil(QStringLiteral("its window opens"), [&] { return velmorRootWindows() > windows; },
                                  [&] { return describeDesktop(); }));
        } else {
            EXPECT_TRUE(waitChanged(watched, before, QStringLiteral("the control shows the click")));
            ASSERT_TRUE(waitStill(watched));
        }
        if (k.shows != Shows::change) {
            // Esc closes the menu or the popover; a key is recorded, which ends the recording. The
            // page stays.
            const QImage shown = screenPicture(watched);
            tap(k.shows == Shows::recording ? events::KeySymbol('k') : kEscape);
            if (k.shows == Shows::recording) {
                EXPECT_TRUE(waitChanged(watched, shown, QStringLiteral("the key is recorded")));
            }
            EXPECT_TRUE(waitUntil(QStringLiteral("its window closes"), [&] { return velmorRootWindows() == windows; },
                                  [&] { return describeDesktop(); }));
        }
        EXPECT_TRUE(running());
        EXPECT_NE(mainWindow(), xcb_window_t(XCB_NONE));
    }
}

// Typing into each picker's search field filters its list as the user types: letters, characters
// the keyboard's layout has no key for (as an input method gives them), and a paste of what was cut
// from the field. Esc then closes the picker only.
TEST_F(MainWindowInputOnX11, TypingIntoEachSearchFieldFiltersItsList)
{
    writeApps(30);
    ASSERT_NO_FATAL_FAILURE(startShown());
    struct Field {
        const char* name;
        MainViewLayer::Kind picker;
        MainViewLayer::Kind under; // the layer it opens over, which Esc leaves open
        std::function<void()> open;
    };
    const std::vector<Field> fields = {
        {"Choose App", MainViewLayer::Kind::appPicker, MainViewLayer::Kind::addApp,
         [&] {
             ASSERT_NO_FATAL_FAILURE(openAddApp());
             ASSERT_NO_FATAL_FAILURE(openAppPicker());
         }},
        {"ignored apps", MainViewLayer::Kind::ignoredApps, MainViewLayer::Kind::settings,
         [&] {
             ASSERT_NO_FATAL_FAILURE(openSettings());
             ASSERT_NO_FATAL_FAILURE(openIgnoredAppsPicker());
         }},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        ASSERT_NO_FATAL_FAILURE(field.open());
        // One row for a name only one app has: the second row shows nothing; all rows again once the
        // field is cleared.
        const auto showsOneRow = [&] { return darkPixels(pickerRow(field.picker, 0)) > 20 && darkPixels(pickerRow(field.picker, 1)) == 0; };
        const auto showsAll = [&] { return darkPixels(pickerRow(field.picker, 1)) > 20; };
        for (const QString& text : {QStringLiteral("gamma"), QStringLiteral("é"), QStringLiteral("计")}) {
            SCOPED_TRACE(text.toStdString());
            typeText(text);
            EXPECT_TRUE(waitUntil(QStringLiteral("the list shows the one app"), showsOneRow, [&] { return describeDesktop(); }));
            clearSearch();
            EXPECT_TRUE(waitUntil(QStringLiteral("the list shows every app"), showsAll, [&] { return describeDesktop(); }));
        }
        typeText(QStringLiteral("gamma"));
        ASSERT_TRUE(waitUntil(QStringLiteral("the list shows the one app"), showsOneRow, [&] { return describeDesktop(); }));
        press(kControlL);
        tap('a');
        tap('x');
        release(kControlL);
        EXPECT_TRUE(waitUntil(QStringLiteral("the cut empties the field"), showsAll, [&] { return describeDesktop(); }));
        press(kControlL);
        tap('v');
        release(kControlL);
        EXPECT_TRUE(waitUntil(QStringLiteral("the paste filters again"), showsOneRow, [&] { return describeDesktop(); }));

        const QImage withPicker = screenPicture(card(field.picker));
        tap(kEscape);
        ASSERT_TRUE(waitChanged(card(field.picker), withPicker, QStringLiteral("the picker closes")));
        ASSERT_TRUE(waitStill(card(field.under)));
        EXPECT_TRUE(running());
        EXPECT_NE(mainWindow(), xcb_window_t(XCB_NONE)) << "Esc closed the picker only";
        // The layer under it is still open: a second Esc closes it, the window stays.
        twin->router().setAppPickerPresented(false);
        twin->router().setIgnoredAppsPickerPresented(false);
        const QImage under = screenPicture(card(field.under));
        EXPECT_GT(darkPixels(under), 200) << "its page shows";
        tap(kEscape);
        EXPECT_TRUE(waitChanged(card(field.under), under, QStringLiteral("its page closes")));
        twin->router().setAddAppRoute(std::nullopt);
        twin->router().closeOverlay();
        ASSERT_TRUE(waitStill(area));
        EXPECT_NE(mainWindow(), xcb_window_t(XCB_NONE)) << "Esc closed the page only";
    }
}

// Esc closes the top layer only, once per press: the picker over its page or dialog, then that. (On
// the bare window Esc closes it, as MainWindowOnX11 shows.) Ctrl+W, the desktop's close command,
// closes the whole window at once, whatever is open in it.
TEST_F(MainWindowInputOnX11, EscClosesOnlyTheTopLayerAndCtrlWTheWindow)
{
    writeApps(3);
    ASSERT_NO_FATAL_FAILURE(startShown());
    parkPointer();
    const QImage dockOnly = screenPicture(area);
    // How many pixels of the window differ from what it showed with only the dock (the caret
    // blinks, a button keeps the focus).
    const auto fromDock = [&] {
        const QImage now = screenPicture(area);
        int changed = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) changed += now.pixel(x, y) != dockOnly.pixel(x, y);
        return changed;
    };
    const auto closesTopLayer = [&](const char* layer, const char* stays) {
        SCOPED_TRACE(layer);
        const QImage before = screenPicture(area);
        tap(kEscape);
        ASSERT_TRUE(waitChanged(area, before, QStringLiteral("the top layer closes")));
        ASSERT_TRUE(waitStill(area));
        EXPECT_TRUE(running());
        EXPECT_NE(mainWindow(), xcb_window_t(XCB_NONE)) << "the window stays";
        if (stays) EXPECT_GT(fromDock(), 1000) << stays << " stays open";
        else EXPECT_LT(fromDock(), 50) << "only the dock shows";
    };

    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(openIgnoredAppsPicker());
    ASSERT_NO_FATAL_FAILURE(closesTopLayer("the ignored-apps picker", "the settings page"));
    twin->router().setIgnoredAppsPickerPresented(false);
    ASSERT_NO_FATAL_FAILURE(closesTopLayer("the settings page", nullptr));
    twin->router().closeOverlay();

    ASSERT_NO_FATAL_FAILURE(openAddApp());
    ASSERT_NO_FATAL_FAILURE(openAppPicker());
    ASSERT_NO_FATAL_FAILURE(closesTopLayer("the app picker", "the add dialog"));
    twin->router().setAppPickerPresented(false);
    ASSERT_NO_FATAL_FAILURE(closesTopLayer("the add dialog", nullptr));
    twin->router().setAddAppRoute(std::nullopt);

    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(openIgnoredAppsPicker());
    press(kControlL);
    tap('w');
    release(kControlL);
    EXPECT_TRUE(waitUntil(QStringLiteral("the window closes"), [&] { return mainWindow() == XCB_NONE; },
                          [&] { return describeDesktop(); }));
    EXPECT_TRUE(running());
}

// The wheel scrolls the settings page and each picker to its end; a picker's last row then acts on
// a click as any other.
TEST_F(MainWindowInputOnX11, TheWheelScrollsEachPageAndPickerToItsEnd)
{
    writeApps(30);
    ASSERT_NO_FATAL_FAILURE(startShown());

    // The ignored-apps picker over the settings page: the last row's tick.
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(openIgnoredAppsPicker());
    const QRect ignoredList = pickerList(MainViewLayer::Kind::ignoredApps);
    ASSERT_NO_FATAL_FAILURE(wheelToEnd(ignoredList));
    const QRect lastIgnored(ignoredList.left(), ignoredList.bottom() - int(AppPickerView::kRowHeight) + 1, ignoredList.width(),
                            int(AppPickerView::kRowHeight));
    const QImage unticked = screenPicture(lastIgnored);
    click(QPointF(lastIgnored.center() - area.topLeft()));
    parkPointer();
    EXPECT_TRUE(waitChanged(lastIgnored, unticked, QStringLiteral("the last row is ticked")));
    tap(kEscape);
    twin->router().setIgnoredAppsPickerPresented(false);
    ASSERT_TRUE(waitStill(area));

    // The settings page under it: the wheel moves it to its end, where more notches move it no
    // further. (Its last card's height follows the network's answer, so where its last control
    // stands is velmor's to know, not the twin's.)
    const QRect page = card(MainViewLayer::Kind::settings);
    const QImage before = screenPicture(page);
    ASSERT_NO_FATAL_FAILURE(wheelToEnd(page));
    EXPECT_NE(screenPicture(page), before);
    EXPECT_TRUE(running());
    tap(kEscape);
    twin->router().closeOverlay();
    ASSERT_TRUE(waitStill(area));

    // The app picker: the last row is chosen, the add dialog shows it.
    ASSERT_NO_FATAL_FAILURE(openAddApp());
    auto* dialog = dynamic_cast<AddAppDialog*>(twin->content(MainViewLayer::Kind::addApp));
    ASSERT_TRUE(dialog);
    const QImage noApp = picture(dialog->appRowFrame().translated(twin->main().layer(MainViewLayer::Kind::addApp)->cardFrame().topLeft()));
    ASSERT_NO_FATAL_FAILURE(openAppPicker());
    const QRect appList = pickerList(MainViewLayer::Kind::appPicker);
    ASSERT_NO_FATAL_FAILURE(wheelToEnd(appList));
    click(QPointF(appList.center().x(), appList.bottom() - AppPickerView::kRowHeight / 2) - QPointF(area.topLeft()));
    twin->router().setAppPickerPresented(false);
    parkPointer();
    const QRectF appRow = dialog->appRowFrame().translated(twin->main().layer(MainViewLayer::Kind::addApp)->cardFrame().topLeft());
    EXPECT_TRUE(waitUntil(QStringLiteral("the dialog shows the app chosen"), [&] { return picture(appRow) != noApp; },
                          [&] { return describeDesktop(); }));
    EXPECT_TRUE(running());
}

// Tab reaches the settings page's last card with a ring the user sees: at the page's end, Shift+Tab
// from the page goes to the Community card's last control (the right column's bottom), ringed in
// the accent colour; Tab from there goes round to the page's first controls, which the page
// scrolls back to, ringed too.
TEST_F(MainWindowInputOnX11, ShiftTabReachesTheLastCardAndTabGoesRoundEachWithARing)
{
    ASSERT_NO_FATAL_FAILURE(startShown());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const QRect page = card(MainViewLayer::Kind::settings);
    const QImage top = screenPicture(page);
    ASSERT_NO_FATAL_FAILURE(wheelToEnd(page));
    const QImage end = screenPicture(page);
    press(kShiftL);
    tap(kTab);
    release(kShiftL);
    QRect ring;
    EXPECT_TRUE(waitUntil(QStringLiteral("a ring shows"), [&] { return newRingPixels(end, screenPicture(page), &ring) > 40; },
                          [&] { return describeDesktop(); }));
    EXPECT_GT(ring.center().x(), page.width() / 2) << "in the right column";
    EXPECT_GT(ring.center().y(), page.height() / 2) << "at its bottom";

    // Round to the first control, the page scrolled back up to it; the next Tab moves the ring on
    // there.
    const QImage atEnd = screenPicture(page);
    tap(kTab);
    EXPECT_TRUE(waitChanged(page, atEnd, QStringLiteral("the page scrolls back")));
    ASSERT_TRUE(waitStill(page));
    const QRect upperHalf(page.topLeft(), QSize(page.width(), page.height() / 2));
    const QImage first = screenPicture(upperHalf);
    tap(kTab);
    EXPECT_TRUE(waitUntil(QStringLiteral("the ring moves on at the page's top"),
                          [&] { return newRingPixels(first, screenPicture(upperHalf), &ring) > 40; }, [&] { return describeDesktop(); }));
    EXPECT_TRUE(running());
}

// Not a check, a measurement (VELMOR_X11_MEASURE=1, on a Release build): how long a key takes from
// XTEST to its character on the screen in the app picker's search field, and a wheel's notch to the
// settings page moved, the median of 20 each. The screen is read from Xvfb's framebuffer as fast as
// it can be; a change counts once more pixels changed than the field's blinking caret has.
TEST_F(MainWindowInputOnX11, MeasureKeyAndWheelToScreen)
{
    if (qEnvironmentVariableIntValue("VELMOR_X11_MEASURE") != 1) GTEST_SKIP() << "VELMOR_X11_MEASURE=1 measures";
    const test::ScreenFramebuffer screen = test::ScreenFramebuffer::fromEnvironment();
    if (!screen.isValid()) GTEST_SKIP() << "the measurement reads the screen from VELMOR_X11_FRAMEBUFFER";
    writeApps(30);
    ASSERT_NO_FATAL_FAILURE(startShown());
    // Milliseconds from `act` to more than `changed` pixels of `region` other than before.
    const auto timed = [&](const QRect& region, int changed, const std::function<void()>& act) {
        QByteArray before, now;
        screen.read(region, before);
        QElapsedTimer clock;
        clock.start();
        act();
        while (clock.elapsed() < 1000) {
            screen.read(region, now);
            int differing = 0;
            for (qsizetype i = 0; i + 3 < now.size(); i += 4) differing += std::memcmp(now.constData() + i, before.constData() + i, 3) != 0;
            if (differing > changed) break;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };

    ASSERT_NO_FATAL_FAILURE(openAddApp());
    ASSERT_NO_FATAL_FAILURE(openAppPicker());
    auto* picker = dynamic_cast<AppPickerView*>(twin->content(MainViewLayer::Kind::appPicker));
    ASSERT_TRUE(picker);
    const QRect field = onScreen(QRectF(picker->searchField().geometry()).translated(twin->main().layer(MainViewLayer::Kind::appPicker)->cardFrame().topLeft()));
    std::vector<double> keys;
    for (int i = 0; i < 20; ++i) {
        keys.push_back(timed(field, 40, [&] { tap('m'); }));
        const QImage typed = screenPicture(field);
        tap(kBackSpace);
        ASSERT_TRUE(waitChanged(field, typed, QStringLiteral("the character goes")));
        ASSERT_TRUE(waitStill(pickerList(MainViewLayer::Kind::appPicker)));
    }
    tap(kEscape);
    tap(kEscape);
    twin->router().setAppPickerPresented(false);
    twin->router().setAddAppRoute(std::nullopt);

    ASSERT_NO_FATAL_FAILURE(openSettings());
    const QRect page = card(MainViewLayer::Kind::settings);
    movePointer(page.center().x(), page.center().y());
    ASSERT_TRUE(waitStill(page));
    std::vector<double> wheels;
    for (int i = 0; i < 20; ++i) {
        wheels.push_back(timed(page, 40, [&] {
            pressButton(5);
            releaseButton(5);
        }));
        ASSERT_TRUE(waitStill(page));
        pressButton(4);
        releaseButton(4);
        ASSERT_TRUE(waitStill(page));
    }
    std::cout << "key press to character shown: median " << median(keys) << " ms of 20; wheel notch to page moved: median "
              << median(wheels) << " ms of 20" << std::endl;
}

} // namespace

} // namespace velmor::x11::endtoend
