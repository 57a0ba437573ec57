// Input over the real window manager: hot keys as key grabs, the keyboard held while a panel is key,
// other apps' keys through XInput 2 and refused swallowing taps. Keys are pressed through XTEST from
// the test's own connection, as a user's keyboard would press them.

#include "X11Session.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/Events.h"
#include "platform/events/EventTap.h"
#include "platform/x11/ClickCatchers.h"
#include "platform/x11/EventsBackend.h"
#include "platform/x11/KeyboardMap.h"

#include <QEventLoop>
#include <QTimer>

#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor::x11::testing {

namespace {

using namespace events;

constexpr KeySymbol kSuperL = 0xffeb, kAltL = 0xffe9, kControlL = 0xffe3, kShiftL = 0xffe1, kNumLock = 0xff7f,
                    kCapsLock = 0xffe5, kTabSymbol = 0xff09, kEscapeSymbol = 0xff1b;
constexpr uint32_t kVelmorSignature = 0x564C484B; // "VLHK"

struct Heard {
    uint32_t kind = 0;
    uint32_t id = 0;
    bool operator==(const Heard&) const = default;
};

std::string describeHeard(const std::vector<Heard>& heard)
{
    std::string out;
    for (const Heard& h : heard) out += (h.kind == kEventHotKeyPressed ? "pressed#" : "released#") + std::to_string(h.id) + " ";
    return out;
}

class X11Input : public X11Session {
protected:
    // The main queue (where the keyboard's hold reads the display's answer) runs in virtual time.
    void installUnderneath() override { time.emplace(); }
    void SetUp() override
    {
        X11Session::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        keys = std::make_unique<KeyboardMap>(user->raw());
        ASSERT_TRUE(keys->loaded());
        installHotKeyHandler([this](const HotKeyEvent& event) {
            heard.push_back({event.kind(), event.hotKeyID().second.id});
            if (onHotKey) onHotKey(event);
            return noErr;
        });
    }
    void TearDown() override
    {
        if (keys) {
            for (KeySymbol s : std::vector<KeySymbol>(down.begin(), down.end())) key(s, false);
            sync();
        }
        X11Session::TearDown();
        time.reset();
    }

    EventsBackend& input() { return desktop->events(); }
    xcb_keycode_t keycode(KeySymbol symbol) const { return keys->keycodesFor(symbol).at(0); }
    void key(KeySymbol symbol, bool press)
    {
        xcb_test_fake_input(user->raw(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(symbol), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        if (press) down.insert(symbol);
        else down.erase(symbol);
        user->flush();
    }
    void tap(KeySymbol symbol)
    {
        key(symbol, true);
        key(symbol, false);
    }
    void chord(const std::vector<KeySymbol>& modifiers, KeySymbol symbol)
    {
        for (KeySymbol m : modifiers) key(m, true);
        tap(symbol);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key(*m, false);
    }
    // Until the server has handled every request the test's connection and ours sent (a flush
    // only writes them out; another client's request may be handled before them).
    void sync()
    {
        for (xcb_connection_t* c : {user->raw(), desktop->connection().raw()})
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // How many of a chord's four lock variants the test's connection cannot grab (held by someone);
    // the ones it could grab are let go at once.
    int variantsHeldElsewhere(xcb_keycode_t code, uint16_t modifiers)
    {
        int refused = 0;
        const uint16_t numLock = keys->numLockMask();
        for (uint16_t lockBits : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
            const uint16_t m = uint16_t(modifiers | lockBits);
            if (xcb_generic_error_t* error = xcb_request_check(
                    user->raw(), xcb_grab_key_checked(user->raw(), 1, user->root(), m, code, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC))) {
                ++refused;
                std::free(error);
            } else {
                xcb_ungrab_key(user->raw(), code, user->root(), m);
            }
        }
        user->flush();
        return refused;
    }

    // Whether no client holds the keyboard: the test's connection can grab it (and lets it go).
    bool keyboardFree()
    {
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
            xcb_grab_keyboard_reply(user->raw(),
                                    xcb_grab_keyboard(user->raw(), 0, user->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        const bool free = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        if (free) xcb_ungrab_keyboard(user->raw(), XCB_CURRENT_TIME);
        user->flush();
        return free;
    }

    // Until the window manager has handled every event the server sent it so far: it answers a
    // frame-extents request for a window of ours after them.
    ::testing::AssertionResult windowManagerCaughtUp()
    {
        xcb_connection_t* c = user->raw();
        const char name[] = "_NET_REQUEST_FRAME_EXTENTS";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> request(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr), &std::free);
        if (!request) return ::testing::AssertionFailure() << "no atom " << name;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, user->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = probe;
        message.type = request->atom;
        xcb_send_event(c, 0, user->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        user->flush();
        auto answered = waitUntil(QStringLiteral("the window manager answers a frame-extents request"),
                                  [&] { return !reportedFrameExtents(probe).empty(); }, [] { return QString(); });
        xcb_destroy_window(c, probe);
        user->flush();
        return answered;
    }

    ::testing::AssertionResult heardCount(size_t count)
    {
        return waitUntil(QStringLiteral("%1 hot-key events").arg(count), [&] { return heard.size() >= count; },
                         [&] { return QString::fromStdString(describeHeard(heard)); });
    }
    // Runs the event loop for a while of real time: what a held key needs to repeat.
    void runFor(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::optional<dispatch::VirtualTimeEnvironment> time;
    std::unique_ptr<KeyboardMap> keys;
    std::set<KeySymbol> down;
    std::vector<Heard> heard;
    std::function<void(const HotKeyEvent&)> onHotKey;
};

struct ChordRow {
    const char* stored;
    uint32_t keyCode;
    uint32_t carbon;
    std::vector<KeySymbol> held;
    KeySymbol symbol;
};

TEST_F(X11Input, EachStoredChordFiresPressedThenReleasedWithEitherLockOnAndUnregisteringFreesEveryVariant)
{
    const std::vector<ChordRow> rows = {
        {"⌘1", key::k1, kCarbonCmdKey, {kSuperL}, '1'},
        {"⌥1", key::k1, kCarbonOptionKey, {kAltL}, '1'},
        {"⌃1", key::k1, kCarbonControlKey, {kControlL}, '1'},
        {"⇧⌥2", key::k2, kCarbonShiftKey | kCarbonOptionKey, {kShiftL, kAltL}, '2'},
        {"⌘Tab", key::kTab, kCarbonCmdKey, {kSuperL}, kTabSymbol}, // the ⌘Tab blocker's fallback
    };
    uint32_t nextId = 1;
    for (const ChordRow& row : rows) {
        SCOPED_TRACE(row.stored);
        const uint32_t id = nextId++;
        const HotKeyRegistration r = registerHotKey(row.keyCode, row.carbon, {kVelmorSignature, id});
        ASSERT_EQ(r.status, noErr);
        const uint16_t modifiers = keys->modifiersFromCarbon(row.carbon);
        EXPECT_EQ(variantsHeldElsewhere(keycode(row.symbol), modifiers), 4) << "every lock variant is grabbed";
        for (KeySymbol lockKey : {KeySymbol(0), kNumLock, kCapsLock}) {
            SCOPED_TRACE(lockKey == 0 ? "no lock" : lockKey == kNumLock ? "NumLock on" : "CapsLock on");
            if (lockKey) tap(lockKey); // on
            heard.clear();
            chord(row.held, row.symbol);
            ASSERT_TRUE(heardCount(2));
            EXPECT_EQ(heard, (std::vector<Heard>{{kEventHotKeyPressed, id}, {kEventHotKeyReleased, id}}));
            if (lockKey) tap(lockKey); // off again
        }
        EXPECT_EQ(unregisterHotKey(r.ref), noErr);
        sync();
        EXPECT_EQ(variantsHeldElsewhere(keycode(row.symbol), modifiers), 0) << "unregistering frees every variant";
    }
}

TEST_F(X11Input, AChordTheWindowManagerHoldsIsRefusedAsTakenAndOneHalfGrantedLeavesNoGrabBehind)
{
    // Openbox cycles windows on Alt+Tab.
    const HotKeyRegistration altTab = registerHotKey(key::kTab, kCarbonOptionKey, {kVelmorSignature, 1});
    EXPECT_EQ(altTab.status, eventHotKeyExistsErr);
    EXPECT_FALSE(altTab.ref);

    // Another client holds only the CapsLock+NumLock variant of ⌥2: ours is refused, and every
    // variant granted on the way is given back.
    const xcb_keycode_t two = keycode('2');
    const uint16_t alt = keys->altMask();
    const uint16_t oneVariant = uint16_t(alt | XCB_MOD_MASK_LOCK | keys->numLockMask());
    ASSERT_EQ(xcb_request_check(user->raw(), xcb_grab_key_checked(user->raw(), 1, user->root(), oneVariant, two,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
              nullptr);
    const HotKeyRegistration partial = registerHotKey(key::k2, kCarbonOptionKey, {kVelmorSignature, 2});
    EXPECT_EQ(partial.status, eventHotKeyExistsErr);
    xcb_ungrab_key(user->raw(), two, user->root(), oneVariant);
    sync();
    EXPECT_EQ(variantsHeldElsewhere(two, alt), 0);

    // Alt+Tab never reaches our handler: a chord of ours pressed after it is the first thing heard.
    // Openbox takes the keyboard as it starts to cycle, and lets it go when it sees ⌥ go up under
    // that grab. So ⌥ goes up only once openbox has handled the press: a loaded openbox that
    // handled it after ⌥ was up would grab a free keyboard and cycle on, taking our chord.
    key(kAltL, true);
    tap(kTabSymbol);
    ASSERT_TRUE(windowManagerCaughtUp());
    key(kAltL, false);
    ASSERT_TRUE(windowManagerCaughtUp());
    ASSERT_TRUE(waitUntil(QStringLiteral("the window manager lets the keyboard go"), [&] { return keyboardFree(); },
                          [] { return QString(); }));
    ASSERT_EQ(registerHotKey(key::k3, kCarbonOptionKey, {kVelmorSignature, 3}).status, noErr);
    chord({kAltL}, '3');
    ASSERT_TRUE(heardCount(2));
    EXPECT_EQ(heard, (std::vector<Heard>{{kEventHotKeyPressed, 3}, {kEventHotKeyReleased, 3}}));
}

TEST_F(X11Input, AChordHeldOneAndAHalfSecondsFiresOnePressedWhileTheKeyRepeats)
{
    ASSERT_EQ(registerHotKey(key::k1, kCarbonOptionKey, {kVelmorSignature, 7}).status, noErr);
    // The server repeats a held key (raw events leave repeats out, so this is asked, not watched).
    std::unique_ptr<xcb_get_keyboard_control_reply_t, decltype(&std::free)> control(
        xcb_get_keyboard_control_reply(user->raw(), xcb_get_keyboard_control(user->raw()), nullptr), &std::free);
    ASSERT_TRUE(control);
    ASSERT_EQ(control->global_auto_repeat, XCB_AUTO_REPEAT_MODE_ON);

    key(kAltL, true);
    key('1', true);
    runFor(1500);
    key('1', false);
    key(kAltL, false);
    ASSERT_TRUE(heardCount(2));
    runFor(50);
    EXPECT_EQ(heard, (std::vector<Heard>{{kEventHotKeyPressed, 7}, {kEventHotKeyReleased, 7}}));
}

// A chord pressed right as a panel lets the keyboard go (the next session's hot key, pressed as the
// last one closed) comes to us under the panel's grab, so no passive grab of ours takes its keys: the
// release goes to the focused app, and only the raw release tells us. Without it the key would stay
// down for us and every later press of the chord would be dropped as a repeat.
TEST_F(X11Input, AChordPressedWhileAPanelLetsTheKeyboardGoIsReleasedAndPressesAgain)
{
    ASSERT_EQ(registerHotKey(key::k1, kCarbonOptionKey, {kVelmorSignature, 1}).status, noErr);
    ASSERT_TRUE(input().holdKeyboard([](const AppEvent&) {}));
    sync(); // the grab is in place before the presses
    key(kAltL, true);
    key('1', true);
    sync(); // the presses are ours under the grab, and wait unread
    input().releaseKeyboard();
    ASSERT_TRUE(heardCount(1));
    key('1', false);
    key(kAltL, false);
    ASSERT_TRUE(heardCount(2));
    chord({kAltL}, '1');
    ASSERT_TRUE(heardCount(4));
    runFor(50);
    EXPECT_EQ(heard, (std::vector<Heard>{{kEventHotKeyPressed, 1},
                                         {kEventHotKeyReleased, 1},
                                         {kEventHotKeyPressed, 1},
                                         {kEventHotKeyReleased, 1}}));
}

// The hold is asked for without waiting for the display's answer (the panel's map goes out right
// after it): a refusal, read a turn later, lets the hold go with one log line, and the next hold,
// once the keyboard is free, takes it.
TEST_F(X11Input, AHoldTheDisplayRefusesIsLetGoOnceItsAnswerIsReadAndTheNextOneTakesTheKeyboard)
{
    xcb_connection_t* c = user->raw();
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> elsewhere(
        xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, 0, user->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    ASSERT_TRUE(elsewhere && elsewhere->status == XCB_GRAB_STATUS_SUCCESS);
    QStringList reports;
    platform::setReportSink([&](const QString& line) { reports << line; });
    bool keysReached = false;
    EXPECT_TRUE(input().holdKeyboard([&](const AppEvent&) { keysReached = true; }));
    EXPECT_TRUE(input().holdsKeyboard()) << "asked for, the answer not read yet";
    time->runUntilIdle();
    EXPECT_FALSE(input().holdsKeyboard());
    platform::setReportSink({});
    EXPECT_EQ(reports, QStringList{QStringLiteral("[X11] 无法独占键盘 (status=%1)，面板收不到按键").arg(XCB_GRAB_STATUS_ALREADY_GRABBED)});
    input().releaseKeyboard(); // as the panel that asked goes away

    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    sync(); // let go before ours is asked for
    EXPECT_TRUE(input().holdKeyboard([&](const AppEvent&) { keysReached = true; }));
    time->runUntilIdle();
    EXPECT_FALSE(keyboardFree()) << "the second hold has the keyboard";
    tap('a');
    EXPECT_TRUE(waitUntil(QStringLiteral("A reaches the holder"), [&] { return keysReached; }, [] { return QString(); }));
    EXPECT_TRUE(input().holdsKeyboard());
    input().releaseKeyboard();
    sync();
    EXPECT_TRUE(keyboardFree());
}

// A key panel's catcher goes out ahead of its keyboard grab on the same connection, so the display
// takes the catcher first even where it reads both at once: the grab's focus change meets the catcher
// under the pointer, and the window the pointer was over hears nothing. Told it had the focus, that
// window would draw itself anew (an xterm its cursor), and its card would be read again.
TEST_F(X11Input, AKeyboardHeldOverACatcherTellsTheWindowUnderThePointerNothing)
{
    // Two windows of the test's own, unmanaged so that they stay as put: one with the focus, one under
    // the pointer.
    xcb_connection_t* c = user->raw();
    const auto showWindow = [&](int16_t x) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, user->root(), x, 100, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, w);
        return w;
    };
    const xcb_window_t focused = showWindow(600), under = showWindow(100);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, focused, XCB_CURRENT_TIME);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user->root(), 250, 200, 0);
    sync();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, user->root()), nullptr), &std::free);
    ASSERT_TRUE(pointer && pointer->child == under);
    // The focus events each window got since the last call: (FocusIn or FocusOut, mode).
    std::vector<std::pair<uint8_t, uint8_t>> focusedHeard, underHeard;
    const auto readFocusEvents = [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7F;
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(e);
            if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) && focus->event == focused)
                focusedHeard.emplace_back(type, focus->mode);
            if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) && focus->event == under) underHeard.emplace_back(type, focus->mode);
            std::free(e);
        }
    };
    // A session's catcher over the screen, kept from the session before.
    ClickCatchers& catchers = desktop->clickCatchers();
    const QRect screen(0, 0, 1000, 700);
    catchers.stopCatching(catchers.catchClicks(screen, [](const AppEvent&) {}));
    sync();
    readFocusEvents();
    focusedHeard.clear();
    underHeard.clear();

    // The display reads neither request until both are out, as when it is busy elsewhere.
    xcb_grab_server(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const uint32_t catcher = catchers.catchClicks(screen, [](const AppEvent&) {});
    const bool held = input().holdKeyboard([](const AppEvent&) {});
    xcb_ungrab_server(c);
    user->flush();
    sync();
    readFocusEvents();
    EXPECT_TRUE(held);
    EXPECT_EQ(focusedHeard, (std::vector<std::pair<uint8_t, uint8_t>>{{XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB}}))
        << "the grab took the keyboard from the focused window";
    EXPECT_TRUE(underHeard.empty()) << underHeard.size() << " focus events";

    input().releaseKeyboard();
    catchers.stopCatching(catcher);
    xcb_destroy_window(c, focused);
    xcb_destroy_window(c, under);
    sync();
}

TEST_F(X11Input, WhileAPanelHoldsTheKeyboardItsKeysReachOurMonitorsAndPanelNotTheFocusedAppAndTheActiveWindowStays)
{
    // The focused app: a window of the test's own connection that records its key presses.
    xcb_connection_t* c = user->raw();
    const xcb_window_t app = xcb_generate_id(c);
    const uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, app, user->root(), 100, 100, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, app);
    user->flush();
    ASSERT_TRUE(waitUntil(QStringLiteral("the app's window is managed"),
                          [&] {
                              const auto stack = stackingFrontToBack();
                              return std::find(stack.begin(), stack.end(), app) != stack.end();
                          },
                          [] { return QString(); }));
    user->sendToWindowManager(app, Atom::netActiveWindow, {2, XCB_CURRENT_TIME, 0, 0, 0});
    ASSERT_TRUE(waitUntil(QStringLiteral("the app's window is active"), [&] { return reportedActiveWindow() == app; },
                          [] { return QString(); }));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, app, XCB_CURRENT_TIME);
    int appKeys = 0;
    auto readAppKeys = [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7F;
            if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && reinterpret_cast<xcb_key_press_event_t*>(e)->event == app)
                ++appKeys;
            std::free(e);
        }
    };
    // Another app's keys: our global monitors get them, our local ones do not.
    std::vector<AppEvent> global, local, panel;
    auto globalMonitor = addGlobalMonitor(eventMask(kEventKeyDown) | eventMask(kEventKeyUp) | eventMask(kEventFlagsChanged),
                                          [&](const AppEvent& e) { global.push_back(e); });
    auto localMonitor = addLocalMonitor(eventMask(kEventKeyDown) | eventMask(kEventKeyUp) | eventMask(kEventFlagsChanged),
                                        [&](const AppEvent& e) -> std::optional<AppEvent> {
                                            local.push_back(e);
                                            return e;
                                        });
    chord({kShiftL}, 'a');
    ASSERT_TRUE(waitUntil(QStringLiteral("the app and our global monitor got ⇧A"),
                          [&] {
                              readAppKeys();
                              return appKeys == 4 && global.size() == 4; // ⇧ down, A down, A up, ⇧ up
                          },
                          [&] { return QStringLiteral("app keys %1, global %2").arg(appKeys).arg(global.size()); }));
    EXPECT_EQ(global[0].type, kEventFlagsChanged);
    EXPECT_EQ(global[0].modifierFlags, kShiftFlag);
    EXPECT_EQ(global[1].type, kEventKeyDown);
    EXPECT_EQ(global[1].keyCode, key::kA);
    EXPECT_EQ(global[1].modifierFlags, kShiftFlag);
    EXPECT_EQ(global[2].type, kEventKeyUp);
    EXPECT_EQ(global[3].modifierFlags, 0u);
    EXPECT_TRUE(local.empty());

    // ⌥1 opens the panel, which holds the keyboard; 1 again, Esc and the release of ⌥ are ours.
    ASSERT_EQ(registerHotKey(key::k1, kCarbonOptionKey, {kVelmorSignature, 1}).status, noErr);
    onHotKey = [&](const HotKeyEvent& event) {
        if (event.kind() == kEventHotKeyPressed) {
            EXPECT_TRUE(input().holdKeyboard([&](const AppEvent& e) { panel.push_back(e); }));
        }
    };
    global.clear();
    appKeys = 0;
    key(kAltL, true);
    tap('1');
    ASSERT_TRUE(heardCount(2));
    sync(); // the hold's grab, asked at the press, is in place before the next keys
    tap('1');
    tap(kEscapeSymbol);
    key(kAltL, false);
    ASSERT_TRUE(waitUntil(QStringLiteral("the panel got 1, Esc and the release of ⌥"), [&] { return panel.size() == 5; },
                          [&] { return QStringLiteral("panel %1 events").arg(panel.size()); }));
    EXPECT_EQ(local.size(), panel.size()) << "each passed our local monitors first";
    EXPECT_EQ(panel[0].type, kEventKeyDown);
    EXPECT_EQ(panel[0].keyCode, key::k1);
    EXPECT_EQ(panel[0].modifierFlags, kOptionFlag);
    EXPECT_EQ(panel[2].keyCode, key::kEscape);
    EXPECT_EQ(panel[4].type, kEventFlagsChanged);
    EXPECT_EQ(panel[4].keyCode, key::kOption);
    EXPECT_EQ(panel[4].modifierFlags, 0u);
    EXPECT_EQ(reportedActiveWindow(), app) << "the window manager's active window stays";
    input().releaseKeyboard();
    sync();
    readAppKeys();
    // ⌥ went down before the panel was up, in the focused app; nothing after it was the app's.
    EXPECT_EQ(appKeys, 1) << "the focused app got none of the panel's keys";
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].type, kEventFlagsChanged);
    EXPECT_EQ(global[0].modifierFlags, kOptionFlag);

    // After the release the focused app has the keyboard again.
    appKeys = 0;
    tap('b');
    ASSERT_TRUE(waitUntil(QStringLiteral("the app gets B"), [&] { readAppKeys(); return appKeys == 2; },
                          [&] { return QStringLiteral("app keys %1").arg(appKeys); }));
    xcb_destroy_window(c, app);
    user->flush();
}

TEST_F(X11Input, TheModifierStateFollowsTheKeyboardListenOnlyTapsSeeKeyDownsAndSwallowingTapsAreRefusedWithOneLogLine)
{
    // The modifiers as the notices handled so far tell: each change once its notice is in.
    const auto follows = [&](ModifierFlags flags) {
        return waitUntil(QStringLiteral("the modifiers follow"), [&] { return currentModifierFlags() == flags; },
                         [&] { return QStringLiteral("flags %1").arg(currentModifierFlags(), 0, 16); });
    };
    key(kShiftL, true);
    key(kControlL, true);
    EXPECT_TRUE(follows(kShiftFlag | kControlFlag));
    key(kShiftL, false);
    key(kControlL, false);
    EXPECT_TRUE(follows(0));

    std::vector<KeyCode> seen;
    auto listening = EventTap::create(TapLocation::hid, TapPlacement::headInsert, TapOptions::listenOnly,
                                      eventMask(kEventKeyDown), [&](EventType, const TapEvent& e) -> std::optional<TapEvent> {
                                          seen.push_back(e.keyCode);
                                          return e;
                                      });
    ASSERT_TRUE(listening);
    auto source = listening->runLoopSource();
    ASSERT_TRUE(source);
    source->addToMainRunLoop();
    tap('c');
    tap(kTabSymbol);
    ASSERT_TRUE(waitUntil(QStringLiteral("the tap saw C and Tab"), [&] { return seen.size() == 2; },
                          [&] { return QStringLiteral("%1 key downs").arg(seen.size()); }));
    EXPECT_EQ(seen, (std::vector<KeyCode>{key::kC, key::kTab}));

    QStringList reports;
    platform::setReportSink([&](const QString& line) { reports << line; });
    const auto swallowing = [] {
        return EventTap::create(TapLocation::hid, TapPlacement::headInsert, TapOptions::defaultTap,
                                eventMask(kEventKeyDown), [](EventType, const TapEvent& e) { return std::optional(e); });
    };
    EXPECT_FALSE(swallowing());
    EXPECT_FALSE(swallowing());
    platform::setReportSink({});
    EXPECT_EQ(reports.size(), 1) << reports.join(QStringLiteral("\n")).toStdString();
}

} // namespace

} // namespace velmor::x11::testing
