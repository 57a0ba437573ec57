// A monkey on the X11 test desktop: for a minute, a random walk of real input through XTEST over
// velmor --desktop=x11 and a few ordinary xterms. Keys (Esc, Tab, Return, Backspace, letters,
// arrows, non-ASCII text, Ctrl chords), clicks, double clicks, drags and the wheel at random
// points of velmor's windows, the hot keys (the launcher's ⌥1 and ⌥2, Super+Tab) and, while the
// panel is up, its action keys. The walk is steered so that it reaches every view: the main window
// (velmor started again whenever it is closed), the settings page, the add-app sheet and the app
// picker (through the dock's buttons and menu), the all-apps and the one-app panel, and the split
// popups (classic and radial take turns from one round of the views to the next).
//
// It fails when velmor crashes or aborts, when a sanitizer reports, or when velmor holds the
// keyboard or the pointer once the walk is over (a fresh grab from another client is refused). The
// seed is printed at the start (VELMOR_MONKEY_SEED repeats a walk, VELMOR_MONKEY_SECONDS makes it
// longer); a failure prints it again with the last 50 events.

#include "VelmorOnX11.h"

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QElapsedTimer>
#include <QFile>

#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <random>
#include <thread>

namespace velmor::x11::endtoend {

namespace {

constexpr uint32_t kDefaultSeed = 96;
constexpr int kDefaultSeconds = 60;
constexpr size_t kRecentEvents = 50;

constexpr events::KeySymbol kReturn = 0xff0d, kBackSpace = 0xff08, kShiftL = 0xffe1, kControlL = 0xffe3, kUp = 0xff52,
                            kDown = 0xff54, kLeft = 0xff51, kRight = 0xff53, kF1 = 0xffbe;
// The action keys' defaults (minimize, close, full screen, hide, split, the exclusion draft's C, the
// batch's A) and Space.
constexpr events::KeySymbol kActionKeys[] = {0x60, 'w', 'f', 'h', 'q', 'c', 'a', ' '};
// Text no key of the test desktop's layout types: keys no one uses are given these for the walk.
constexpr events::KeySymbol kNonAscii[] = {0xe9 /* é */, 0xdf /* ß */, 0x6d6 /* ж */, 0x1004e2d /* 中 */, 0x101f600 /* 😀 */};
// What a sanitizer writes when it reports.
const char* const kSanitizerReports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                                         "runtime error:"};

// The main window's layers: cards of these sizes in the middle of the screen.
const QSize kSettingsCard(820, 660), kAddAppCard(480, 330), kPickerCard(440, 440);

enum class View { mainWindow, settings, addApp, appPicker, allAppsPanel, appPanel, splitPopup };

QString nameOf(View view)
{
    switch (view) {
    case View::mainWindow: return QStringLiteral("main window");
    case View::settings: return QStringLiteral("settings page");
    case View::addApp: return QStringLiteral("add-app sheet");
    case View::appPicker: return QStringLiteral("app picker");
    case View::allAppsPanel: return QStringLiteral("all-apps panel");
    case View::appPanel: return QStringLiteral("one-app panel");
    case View::splitPopup: return QStringLiteral("split popup");
    }
    return {};
}

constexpr View kViews[] = {View::mainWindow,   View::settings, View::addApp,    View::appPicker,
                           View::allAppsPanel, View::appPanel, View::splitPopup};

class MonkeyOnX11 : public VelmorOnX11 {
protected:
    void SetUp() override
    {
        VelmorOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        bool ok = false;
        seed = uint32_t(qEnvironmentVariable("VELMOR_MONKEY_SEED").toUInt(&ok));
        if (!ok) seed = kDefaultSeed;
        const int seconds = qEnvironmentVariable("VELMOR_MONKEY_SECONDS").toInt(&ok);
        walkFor = std::chrono::seconds(ok && seconds > 0 ? seconds : kDefaultSeconds);
        random.seed(seed);
        std::cout << "monkey: seed " << seed << " (VELMOR_MONKEY_SEED=" << seed << " walks this way again), "
                  << walkFor.count() << " s" << std::endl;
        // A link velmor opens goes to no browser.
        qputenv("BROWSER", "true");
        screen = rootSize();
        mapNonAsciiKeys();
    }
    void TearDown() override
    {
        if (user) {
            for (xcb_button_t b : std::set<xcb_button_t>(buttonsDown)) button(b, false);
            unmapNonAsciiKeys();
        }
        VelmorOnX11::TearDown();
    }

    // --- The setting up ---

    // Desktop entries for the pickers (more than a screenful, some named in other scripts), the
    // fixture app and XTerm under ⌥1 and ⌥2, then the first settings of a start.
    void prepareHome()
    {
        for (int i = 1; i <= 24; ++i) {
            const QString name = i % 3 == 0   ? QStringLiteral("终端 %1").arg(i)
                                 : i % 3 == 1 ? QStringLiteral("Éditeur %1").arg(i)
                                              : QStringLiteral("Tool %1").arg(i);
            writeDesktopEntry(QStringLiteral("monkey-%1").arg(i), name, QStringLiteral("true"), QStringLiteral("Monkey%1").arg(i));
        }
        fixtureEntry = writeDesktopEntry(QStringLiteral("velmor-fixture"), QStringLiteral("Velmor Fixture"),
                                         QStringLiteral("%1 2 Launched").arg(QStringLiteral(VELMOR_X11_FIXTURE)),
                                         QStringLiteral("VelmorFixture"));
        // What velmor launches is titled so that the test ends it after.
        xtermEntry = writeDesktopEntry(QStringLiteral("xterm"), QStringLiteral("XTerm"),
                                       QStringLiteral("xterm -T \"Launched xterm\" -e sleep 600"), QStringLiteral("XTerm"));
    }
    // The settings velmor starts with, the same at every start but for the split popup's style.
    void resetSettings()
    {
        home.resetSettings();
        setSetting(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true));
        setSetting(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(splitStyle));
        addOptionKeyApp(QStringLiteral("velmor-fixture"), QStringLiteral("Velmor Fixture"), fixtureEntry, events::key::k1,
                        QStringLiteral("⌥1"));
        addOptionKeyApp(QStringLiteral("xterm"), QStringLiteral("XTerm"), xtermEntry, events::key::k2, QStringLiteral("⌥2"));
    }
    // Keycodes no key uses, given the non-ASCII symbols for the time the walk runs.
    void mapNonAsciiKeys()
    {
        xcb_connection_t* c = user->raw();
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto map = std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)>(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr), &std::free);
        if (!map) return;
        symbolsPerKey = map->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = count - 1; i >= 0 && spareKeys.size() < std::size(kNonAscii); --i) {
            const xcb_keysym_t* of = symbols + size_t(i) * symbolsPerKey;
            if (std::all_of(of, of + symbolsPerKey, [](xcb_keysym_t s) { return s == 0; }))
                spareKeys.push_back(xcb_keycode_t(setup->min_keycode + i));
        }
        for (size_t i = 0; i < spareKeys.size(); ++i) {
            std::vector<xcb_keysym_t> on(symbolsPerKey, kNonAscii[i]);
            xcb_change_keyboard_mapping(c, 1, spareKeys[i], symbolsPerKey, on.data());
        }
        user->flush();
    }
    void unmapNonAsciiKeys()
    {
        for (xcb_keycode_t key : spareKeys) {
            std::vector<xcb_keysym_t> none(symbolsPerKey, 0);
            xcb_change_keyboard_mapping(user->raw(), 1, key, symbolsPerKey, none.data());
        }
        spareKeys.clear();
        user->flush();
    }

    // --- Velmor, started and started again ---

    // Velmor started normally, its main window shown; false, with the failure, when it does not.
    bool startWithMainWindow()
    {
        if (velmor) {
            if (!checkVelmor()) return false;
            velmor->terminate();
            if (!velmor->waitForFinished(int(kReactionWait.count()))) {
                velmor->kill();
                velmor->waitForFinished(int(kReactionWait.count()));
            }
            if (!checkSanitizers()) return false;
        }
        resetSettings();
        QFile::remove(home.folder(QStringLiteral("config/autostart/velmor.desktop")));
        ++starts;
        note(QStringLiteral("start velmor (split popup %1)").arg(splitStyle));
        const int ready = int(velmorLog().count(test::VelmorChildHome::kHotKeysDoneLine));
        velmor = std::make_unique<QProcess>();
        home.start(*velmor, QStringLiteral(VELMOR_PROGRAM), false);
        if (!velmor->waitForStarted(int(kProgramStartWait.count()))) return fail(QStringLiteral("velmor did not start"));
        if (!waitUntil(QStringLiteral("velmor has registered its hot keys and shows its main window"),
                       [&] { return velmorLog().count(test::VelmorChildHome::kHotKeysDoneLine) > ready && mainWindowShown(); },
                       [&] { return describeDesktop(); }, kProgramStartWait))
            return checkVelmor() && fail(QStringLiteral("velmor's main window did not show"));
        // A window just shown is under its loading cover for a moment, which takes no click and
        // which an Esc would close with the window: the walk goes on once it has come and gone.
        (void)waitUntil(QStringLiteral("the loading cover shows"), [&] { return !showsGear(screenPicture(gearArea())); },
                        [] { return QString(); }, std::chrono::milliseconds(2000));
        (void)waitUntil(QStringLiteral("the dock shows"), [&] { return showsGear(screenPicture(gearArea())); }, [] { return QString(); });
        return true;
    }
    bool mainWindowShown() const
    {
        for (xcb_window_t w : stackingFrontToBack()) {
            const auto pid = user->property(user->requestProperty(w, Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
            if (pid && int64_t(*pid) == velmorPid() && !minimized(w)) return true;
        }
        return false;
    }
    // False, with the failure, once velmor has ended on its own.
    bool checkVelmor()
    {
        if (!velmor || !velmor->waitForFinished(0)) return true;
        return fail(QStringLiteral("velmor ended: %1, exit code %2")
                        .arg(velmor->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited"))
                        .arg(velmor->exitCode()));
    }
    bool checkSanitizers()
    {
        QFile out(home.folder(QStringLiteral("velmor.out")));
        if (!out.open(QIODevice::ReadOnly)) return true;
        const QByteArray text = out.readAll();
        for (const char* report : kSanitizerReports) {
            const qsizetype at = text.indexOf(report);
            if (at >= 0) return fail(QStringLiteral("a sanitizer reported:\n") + QString::fromUtf8(text.mid(std::max<qsizetype>(at - 200, 0), 4000)));
        }
        return true;
    }
    bool fail(const QString& why)
    {
        QStringList events(recent.begin(), recent.end());
        ADD_FAILURE() << why.toStdString() << "\nmonkey seed " << seed << " (VELMOR_MONKEY_SEED=" << seed
                      << "), the last " << recent.size() << " events:\n  " << events.join(QStringLiteral("\n  ")).toStdString();
        return false;
    }

    // --- The walk's input ---

    void note(const QString& event)
    {
        ++noted;
        recent.push_back(QStringLiteral("%1 s %2").arg(double(clock.elapsed()) / 1000, 0, 'f', 2).arg(event));
        if (recent.size() > kRecentEvents) recent.pop_front();
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }
    template <class T, size_t N>
    const T& pick(const T (&from)[N])
    {
        return from[size_t(between(0, int(N) - 1))];
    }
    // The tempo of a quick user: a few to some tens of milliseconds between two events.
    void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(between(5, 60))); }

    void keyTap(events::KeySymbol symbol, const QString& name)
    {
        note(QStringLiteral("key %1").arg(name));
        tap(symbol);
        pause();
    }
    void chord(events::KeySymbol modifier, events::KeySymbol symbol, const QString& name)
    {
        note(QStringLiteral("key %1").arg(name));
        press(modifier);
        tap(symbol);
        release(modifier);
        pause();
    }
    void typeNonAscii()
    {
        if (spareKeys.empty()) return;
        const size_t i = size_t(between(0, int(spareKeys.size()) - 1));
        note(QStringLiteral("type U+%1").arg(kNonAscii[i] & 0xffffff, 0, 16));
        for (uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(user->raw(), type, spareKeys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user->flush();
        pause();
    }
    void button(xcb_button_t which, bool pressed)
    {
        xcb_test_fake_input(user->raw(), pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, which, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user->flush();
        if (pressed) buttonsDown.insert(which);
        else buttonsDown.erase(which);
    }
    void moveTo(QPoint at)
    {
        movePointer(at.x(), at.y());
        pause();
    }
    void click(QPoint at, xcb_button_t which = 1, int times = 1)
    {
        note(QStringLiteral("%1click %2 at %3,%4").arg(times == 2 ? QStringLiteral("double ") : QString()).arg(which).arg(at.x()).arg(at.y()));
        movePointer(at.x(), at.y());
        for (int i = 0; i < times; ++i) {
            button(which, true);
            button(which, false);
        }
        pause();
    }
    void drag(QPoint from, QPoint to, xcb_button_t which = 1)
    {
        note(QStringLiteral("drag %1 from %2,%3 to %4,%5").arg(which).arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y()));
        movePointer(from.x(), from.y());
        button(which, true);
        const int steps = between(2, 6);
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
        button(which, false);
        pause();
    }
    void wheel(QPoint at, int notches)
    {
        note(QStringLiteral("wheel %1 at %2,%3").arg(notches).arg(at.x()).arg(at.y()));
        movePointer(at.x(), at.y());
        for (int i = 0; i < std::abs(notches); ++i) {
            button(notches > 0 ? 5 : 4, true); // 5 turns towards the user: down the page
            button(notches > 0 ? 5 : 4, false);
        }
        pause();
    }

    // --- Where the walk goes ---

    QSize rootSize() const
    {
        auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
            xcb_get_geometry_reply(user->raw(), xcb_get_geometry(user->raw(), user->root()), nullptr), &std::free);
        return geometry ? QSize(geometry->width, geometry->height) : QSize(1920, 1080);
    }
    QRect centred(QSize size) const { return QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size); }
    QPoint centre() const { return QPoint(screen.width() / 2, screen.height() / 2); }
    QPoint pointIn(const QRect& area) { return QPoint(between(area.left(), area.right()), between(area.top(), area.bottom())); }
    // Where velmor's windows lie: those the window manager keeps (the main window, over the whole
    // screen) and its own (the panel, its popups, menus, toasts).
    std::vector<QRect> velmorFrames() const
    {
        std::vector<xcb_window_t> windows = stackingFrontToBack();
        xcb_connection_t* c = user->raw();
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
            xcb_query_tree_reply(c, xcb_query_tree(c, user->root()), nullptr), &std::free);
        if (tree) windows.insert(windows.end(), xcb_query_tree_children(tree.get()),
                                 xcb_query_tree_children(tree.get()) + xcb_query_tree_children_length(tree.get()));
        std::vector<QRect> frames;
        for (xcb_window_t w : windows) {
            auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            const auto pid = user->property(user->requestProperty(w, Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
            if (!pid || int64_t(*pid) != velmorPid()) continue;
            const QRect frame = clientArea(w).intersected(QRect(QPoint(), screen));
            if (!frame.isEmpty()) frames.push_back(frame);
        }
        return frames;
    }
    // A random point of one of velmor's windows; none while velmor shows none (the pointer then
    // stays off the desktop, whose menus are the window manager's).
    std::optional<QPoint> pointOfVelmor()
    {
        const std::vector<QRect> frames = velmorFrames();
        if (frames.empty()) return std::nullopt;
        return pointIn(frames[size_t(between(0, int(frames.size()) - 1))]);
    }
    // A point in `card` mostly, now and then anywhere in velmor's windows; always in one of them.
    std::optional<QPoint> pointMostlyIn(const QRect& card)
    {
        const QPoint inCard = pointIn(card);
        const std::vector<QRect> frames = velmorFrames();
        if (chance(0.8) && std::any_of(frames.begin(), frames.end(), [&](const QRect& f) { return f.contains(inCard); }))
            return inCard;
        return pointOfVelmor();
    }

    // One random event in a view whose card lies in `card`: keys that type, move and choose, and
    // the pointer on the card.
    void randomEvent(const QRect& card)
    {
        const int event = between(0, 21);
        switch (event) {
        case 0: return keyTap(kEscape, QStringLiteral("Escape"));
        case 1: return keyTap(kTab, QStringLiteral("Tab"));
        case 2: return chord(kShiftL, kTab, QStringLiteral("Shift+Tab"));
        case 3: return keyTap(kReturn, QStringLiteral("Return"));
        case 4: return keyTap(kBackSpace, QStringLiteral("BackSpace"));
        case 5:
        case 6:
        case 7: {
            const char letter = char('a' + between(0, 25));
            return keyTap(events::KeySymbol(letter), QString(QChar(letter)));
        }
        case 8:
        case 9: return typeNonAscii();
        case 10: {
            const events::KeySymbol arrows[] = {kUp, kDown, kLeft, kRight};
            return keyTap(pick(arrows), QStringLiteral("arrow"));
        }
        case 11: {
            const char letters[] = {'a', 'w', 'v', 'z'};
            const char letter = pick(letters);
            return chord(kControlL, events::KeySymbol(letter), QStringLiteral("Ctrl+%1").arg(QChar(letter)));
        }
        case 12: return chord(kAltL, kDigitOne, QStringLiteral("Alt+1 (launcher key)"));
        default: break;
        }
        const std::optional<QPoint> at = pointMostlyIn(card);
        if (!at) return;
        switch (event) {
        case 13:
        case 14:
        case 15: return click(*at);
        case 16: return click(*at, 1, 2);
        case 17: return click(*at, 3);
        case 18:
            if (const std::optional<QPoint> to = pointMostlyIn(card)) drag(*at, *to);
            return;
        case 19:
        case 20: return wheel(*at, between(-6, 6));
        default: return moveTo(*at);
        }
    }

    // The main window's views, reached through its dock (its tiles: ⌥1's and ⌥2's apps, the add
    // tile, the settings tile) and the add tile's menu.
    QPoint addTile() const { return centre() + QPoint(kAddTileFromCentre, kDockFromCentre); }
    QPoint settingsTile() const { return centre() + QPoint(kSettingsTileFromCentre, kDockFromCentre); }
    // The dock shows: its settings tile's dark gear is on the screen.
    QRect gearArea() const { return QRect(settingsTile() - QPoint(16, 16), QSize(32, 32)); }
    static bool showsGear(const QImage& gear)
    {
        int dark = 0;
        for (int y = 0; y < gear.height(); ++y)
            for (int x = 0; x < gear.width(); ++x) dark += qGray(gear.pixel(x, y)) < 80;
        return dark >= kGearPixels;
    }
    // What `area` shows once nothing there has changed for a moment (an animation there is over:
    // the loading cover of a window just shown, a layer's fade); none when that does not come.
    std::optional<QImage> settled(const QRect& area)
    {
        QImage last;
        QElapsedTimer steady;
        if (!waitUntil(QStringLiteral("the screen settles"),
                       [&] {
                           QImage now = screenPicture(area);
                           if (now == last) return steady.elapsed() >= kSettledFor.count();
                           last = std::move(now);
                           steady.restart();
                           return false;
                       },
                       [] { return QString(); }))
            return std::nullopt;
        return last;
    }
    // The dock shows, settled: until then it takes no click.
    bool dockSettles()
    {
        const std::optional<QImage> gear = settled(gearArea());
        return gear && showsGear(*gear);
    }
    // The main window with nothing over its dock: Esc closes what is open (a layer, a menu), and
    // velmor starts again where its main window is gone or the dock is not where it was.
    bool steerToMainWindow()
    {
        for (int i = 0; i < 3 && mainWindowShown() && !dockChanged; ++i) {
            if (showsGear(screenPicture(gearArea()))) return dockSettles();
            keyTap(kEscape, QStringLiteral("Escape (to the dock)"));
            (void)waitUntil(QStringLiteral("the dock shows"), [&] { return showsGear(screenPicture(gearArea())) || !mainWindowShown(); },
                            [] { return QString(); }, std::chrono::milliseconds(1000));
        }
        if (mainWindowShown() && !dockChanged && showsGear(screenPicture(gearArea()))) return dockSettles();
        dockChanged = false;
        return startWithMainWindow() && dockSettles();
    }
    // Add Manually from the add tile's menu (Add Manually, Clear All: the batch add and auto-listen,
    // which read a system Dock, are not offered on X11).
    void chooseAddManually()
    {
        // The menu opens below the pointer, and takes the keys once it shows.
        const QRect menu(addTile(), QSize(120, 80));
        const QImage before = screenPicture(menu);
        click(addTile());
        (void)waitUntil(QStringLiteral("the add menu shows"), [&] { return changed(before, screenPicture(menu)); }, [] { return QString(); },
                        std::chrono::milliseconds(2000));
        keyTap(kDown, QStringLiteral("Down (steering)"));
        keyTap(kReturn, QStringLiteral("Return (steering)"));
    }
    // Goes to `view` the way a user does; whether it got there (false with a failure when velmor is
    // gone). A layer of the main window has got there once its card shows where the window showed
    // something else.
    bool steerTo(View view)
    {
        note(QStringLiteral("--- to the %1").arg(nameOf(view)));
        if (view == View::allAppsPanel || view == View::appPanel || view == View::splitPopup) return checkVelmor();
        if (!steerToMainWindow()) return false;
        if (view == View::mainWindow) return true;
        const QRect card = cardOf(view);
        if (view == View::appPicker && !steerTo(View::addApp)) return false;
        const QImage before = screenPicture(card);
        if (view == View::settings) click(settingsTile());
        else if (view == View::appPicker) click(centre() + kChooseAppFromCentre);
        else chooseAddManually();
        // A dock that no longer looks as it did after a start (the walk added or removed an app, or
        // turned on what its hint asks for) is made anew by the next start.
        dockChanged = !waitUntil(QStringLiteral("the %1 shows").arg(nameOf(view)),
                                 [&] { return changed(before, screenPicture(card)); }, [] { return QString(); });
        // Shown once it has come in: a click or a key meanwhile would meet it on its way.
        return !dockChanged && settled(card);
    }
    // Whether most of a picture changed.
    static bool changed(const QImage& before, const QImage& after)
    {
        if (before.size() != after.size() || before.isNull()) return true;
        int differ = 0, all = 0;
        for (int y = 0; y < before.height(); y += 4)
            for (int x = 0; x < before.width(); x += 4, ++all)
                differ += (before.pixel(x, y) & 0xFFFFFF) != (after.pixel(x, y) & 0xFFFFFF);
        return differ * 3 > all;
    }
    // Esc on a layer just shown closes that layer only: the main window stays.
    void escapeClosesOnlyTheLayer(View view)
    {
        const QRect card = cardOf(view);
        const QImage shown = screenPicture(card);
        keyTap(kEscape, QStringLiteral("Escape (the layer closes, the window stays)"));
        if (!waitUntil(QStringLiteral("the %1 closes").arg(nameOf(view)),
                       [&] { return changed(shown, screenPicture(card)) || !mainWindowShown(); }, [] { return QString(); }))
            return (void)fail(QStringLiteral("Esc did not close the %1").arg(nameOf(view)));
        if (!mainWindowShown()) fail(QStringLiteral("Esc on the %1 closed the main window as well").arg(nameOf(view)));
    }
    QRect cardOf(View view) const
    {
        switch (view) {
        case View::settings: return centred(kSettingsCard);
        case View::addApp: return centred(kAddAppCard);
        case View::appPicker: return centred(kPickerCard);
        default: return QRect(QPoint(), screen);
        }
    }

    // Two xterms at least, for the panel to have cards to act on (the walk closes and hides them).
    void keepXterms()
    {
        while (clientsOfClass(QStringLiteral("XTerm")).size() < 2) {
            note(QStringLiteral("start an xterm"));
            if (startXterm(QStringLiteral("monkey %1").arg(++xterms), QStringLiteral("#204060"), between(0, 1200),
                           between(0, 600)) == XCB_NONE)
                return;
        }
    }

    // A session of the switcher: opened with Super+Tab, or with ⌥2 (XTerm's windows), the action keys
    // and the pointer while it is up, for the split popup its key first; ended by letting go of the
    // trigger (which confirms), by Esc, or by a click. Whether the view showed.
    bool session(View view)
    {
        keepXterms();
        letGo();
        const bool allApps = view != View::appPanel;
        const events::KeySymbol trigger = allApps ? kSuperL : kAltL;
        note(allApps ? QStringLiteral("key Super+Tab (held)") : QStringLiteral("key Alt+2 (held)"));
        press(trigger);
        tap(allApps ? kTab : events::KeySymbol('2'));
        // The panel takes the keyboard once it is shown; keys before that would go elsewhere.
        Panel shown;
        bool reached = waitForPanel(&shown) && waitUntil(QStringLiteral("the panel holds the keyboard"),
                                                         [&] { return keyboardHeldElsewhere(); }, [] { return QString(); });
        if (!reached) note(QStringLiteral("no panel"));
        if (reached && view == View::splitPopup) {
            reached = false;
            const auto popups = [&] {
                const QString log = velmorLog();
                return log.count(QStringLiteral("分屏圆环弹窗弹出")) + log.count(QStringLiteral("分屏布局弹窗弹出"));
            };
            const qsizetype before = popups();
            if (chance(0.5)) moveTo(pointIn(QRect(QPoint(), screen)));
            // A card whose window cannot be split (on another desktop) refuses: the next one is tried.
            for (int tries = 0; tries < 3 && !reached; ++tries) {
                keyTap(kTab, QStringLiteral("Tab"));
                keyTap('q', QStringLiteral("q (split)"));
                reached = waitUntil(QStringLiteral("the split popup opens"), [&] { return popups() > before; }, [] { return QString(); },
                                    std::chrono::milliseconds(1500));
            }
        }
        // While the session holds the keyboard: once it lets go (a click chose a card, Esc closed
        // it), the keys held with the trigger would be the window manager's.
        const auto anywhere = [&] { return pointOfVelmor().value_or(shown.frame.center()); };
        const int events = between(5, 25);
        for (int i = 0; reached && i < events && checkVelmor() && keyboardHeldElsewhere(); ++i) {
            switch (between(0, 12)) {
            case 0:
            case 1: keyTap(kTab, QStringLiteral("Tab")); break;
            case 2: chord(kShiftL, kTab, QStringLiteral("Shift+Tab")); break;
            case 3: {
                const events::KeySymbol key = pick(kActionKeys);
                keyTap(key, QStringLiteral("action key %1").arg(QChar(ushort(key))));
                break;
            }
            case 4:
                // The split popup's quick keys (with Super, elsewhere they switch desktops).
                if (view == View::splitPopup) keyTap(events::KeySymbol(kF1 + between(0, 2)), QStringLiteral("F1-F3 (quick keys)"));
                break;
            case 5: {
                const events::KeySymbol arrows[] = {kUp, kDown, kLeft, kRight};
                keyTap(pick(arrows), QStringLiteral("arrow"));
                break;
            }
            case 6:
                if (chance(0.3)) keyTap(kEscape, QStringLiteral("Escape"));
                break;
            case 7: click(chance(0.7) ? pointIn(shown.frame) : anywhere(), chance(0.8) ? 1 : 3); break;
            case 8: drag(anywhere(), anywhere()); break;
            case 9: wheel(anywhere(), between(-4, 4)); break;
            default: moveTo(anywhere()); break;
            }
        }
        if (chance(0.3) && keyboardHeldElsewhere()) keyTap(kEscape, QStringLiteral("Escape"));
        note(QStringLiteral("release the trigger"));
        release(trigger);
        pause();
        return reached;
    }

    // --- After the walk ---

    bool pointerHeldElsewhere() const
    {
        auto grab = std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)>(
            xcb_grab_pointer_reply(user->raw(),
                                   xcb_grab_pointer(user->raw(), 0, user->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr),
            &std::free);
        if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_pointer(user->raw(), XCB_CURRENT_TIME);
            user->flush();
            return false;
        }
        return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }
    // Esc, up to a few times, while velmor holds the keyboard or the pointer (a menu, a panel whose
    // popup kept it open): each closes one of them.
    void letGo()
    {
        for (int i = 0; i < 5 && (keyboardHeldElsewhere() || pointerHeldElsewhere()); ++i) {
            keyTap(kEscape, QStringLiteral("Escape (letting go)"));
            (void)waitUntil(QStringLiteral("velmor lets go"), [&] { return !keyboardHeldElsewhere() && !pointerHeldElsewhere(); },
                            [] { return QString(); }, std::chrono::milliseconds(500));
        }
    }
    // Every key and button up, what is still open closed; then neither the keyboard nor the pointer
    // stays held.
    void endWalk()
    {
        note(QStringLiteral("--- the walk ends"));
        for (events::KeySymbol s : std::set<events::KeySymbol>(down)) release(s);
        for (xcb_button_t b : std::set<xcb_button_t>(buttonsDown)) button(b, false);
        letGo();
        if (!waitUntil(QStringLiteral("neither the keyboard nor the pointer is held"),
                       [&] { return !keyboardHeldElsewhere() && !pointerHeldElsewhere(); }, [&] { return describeDesktop(); }))
            fail(QStringLiteral("a grab is left behind: keyboard %1, pointer %2")
                     .arg(keyboardHeldElsewhere() ? QStringLiteral("held") : QStringLiteral("free"),
                          pointerHeldElsewhere() ? QStringLiteral("held") : QStringLiteral("free")));
    }

    // Where the dock's buttons and the add sheet's Choose App button lie, from the screen's centre.
    static constexpr int kDockFromCentre = 18, kAddTileFromCentre = 54, kSettingsTileFromCentre = 150;
    static constexpr int kGearPixels = 40;
    static constexpr std::chrono::milliseconds kSettledFor{200};
    static inline const QPoint kChooseAppFromCentre{154, -48};

    uint32_t seed = kDefaultSeed;
    std::chrono::seconds walkFor{kDefaultSeconds};
    std::mt19937 random;
    QElapsedTimer clock;
    std::deque<QString> recent;
    QSize screen;
    std::vector<xcb_keycode_t> spareKeys;
    uint8_t symbolsPerKey = 0;
    std::set<xcb_button_t> buttonsDown;
    QString fixtureEntry, xtermEntry;
    int starts = 0;
    int xterms = 0;
    int noted = 0;            // events of the walk
    bool dockChanged = false; // the dock's buttons were not where they were
    QString splitStyle;       // of the round
};

TEST_F(MonkeyOnX11, ARandomWalkOfRealInputNeitherCrashesVelmorNorLeavesAGrabBehind)
{
    clock.start();
    prepareHome();
    for (int i = 1; i <= 3; ++i)
        ASSERT_NE(startXterm(QStringLiteral("monkey %1").arg(++xterms), QStringLiteral("#204060"), 40 + 560 * (i - 1),
                             40 + 200 * (i - 1)),
                  xcb_window_t(XCB_NONE));
    std::map<View, int> reached;
    const auto walking = [&] { return clock.elapsed() < std::chrono::duration_cast<std::chrono::milliseconds>(walkFor).count(); };
    // Rounds of every view in a random order, each round from a fresh start of velmor, its split
    // popup the other kind than the round before's.
    for (int round = 0; (round < 2 || walking()) && !HasFailure(); ++round) {
        splitStyle = round % 2 == 0 ? QStringLiteral("radial") : QStringLiteral("classic");
        if (!startWithMainWindow()) break;
        std::vector<View> bag(std::begin(kViews), std::end(kViews));
        std::shuffle(bag.begin(), bag.end(), random);
        for (View view : bag) {
            if (HasFailure() || (round >= 2 && !walking())) break;
            if (!steerTo(view)) {
                if (HasFailure()) break;
                continue;
            }
            if (view == View::allAppsPanel || view == View::appPanel || view == View::splitPopup) {
                if (session(view)) ++reached[view];
            } else {
                ++reached[view];
                if (view != View::mainWindow && chance(0.5)) escapeClosesOnlyTheLayer(view);
                const int count = between(8, 30);
                for (int i = 0; i < count && checkVelmor(); ++i) randomEvent(cardOf(view));
            }
            if (!checkVelmor() || !checkSanitizers()) break;
        }
    }
    if (!HasFailure()) endWalk();
    if (!HasFailure() && checkVelmor()) checkSanitizers();
    QStringList views;
    for (View view : kViews) views << QStringLiteral("%1 %2").arg(nameOf(view)).arg(reached[view]);
    const int rings = int(velmorLog().count(QStringLiteral("分屏圆环弹窗弹出"))), cards = int(velmorLog().count(QStringLiteral("分屏布局弹窗弹出")));
    std::cout << "monkey: " << double(clock.elapsed()) / 1000 << " s, " << noted << " events, " << starts
              << " starts of velmor; views reached: " << views.join(QStringLiteral(", ")).toStdString() << " (radial popups "
              << rings << ", classic popups " << cards << ")" << std::endl;
    if (HasFailure()) return;
    // A walk that no longer reaches a view (its buttons moved) says so.
    for (View view : kViews) EXPECT_GT(reached[view], 0) << "the walk never reached the " << nameOf(view).toStdString();
    EXPECT_GT(rings, 0) << "the walk never opened the radial split popup";
    EXPECT_GT(cards, 0) << "the walk never opened the classic split popup";
}

} // namespace

} // namespace velmor::x11::endtoend
