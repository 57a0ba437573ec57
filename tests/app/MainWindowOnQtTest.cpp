// The main window over the real window model (the offscreen platform standing in for a display):
// keys, clicks and the wheel given to its native window as a display gives them, as a user works
// it. Each reaches the view that owns it once.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "main-window/AddAppDialog.h"
#include "main-window/AppPickerView.h"
#include "main-window/AppRouter.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/SearchTextField.h"
#include "launcher/DockAppStore.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/BundleWriter.h"
#include "services/MainWindowNotifications.h"
#include "services/SwitcherSettings.h"
#include "settings/AboutAppInfoBlock.h"
#include "settings/ContactLinkRow.h"
#include "settings/ContactSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsView.h"
#include "settings/WindowExclusionRulesSection.h"
#include "support/SimEnvironment.h"
#include "ui-kit/FocusRing.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace velmor::test {
namespace {

// The first view of a type in `root` that shows with it and is enabled (the views have no
// meta-object of their own: found by their type).
template <class View>
View* firstOf(QWidget& root)
{
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* view = dynamic_cast<View*>(w); view && w->isVisibleTo(&root) && w->isEnabled()) return view;
    return nullptr;
}

QStringList bundleIDsOf(const std::vector<InstalledApp>& apps)
{
    QStringList ids;
    for (const InstalledApp& a : apps) ids << a.bundleID;
    return ids;
}

// The shell over the real window model, its main window shown and settled; installed: Mail, Notes,
// Safari and forty tools, more than a picker's list shows at once.
class MainWindowOnQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.sim.addDisplay({});
        env.sim.addSpace({});
        std::vector<std::pair<QString, QString>> apps{{"Mail", "com.apple.mail"}, {"Notes", "com.apple.Notes"}, {"Safari", "com.apple.Safari"}};
        for (int i = 0; i < 40; ++i)
            apps.emplace_back(QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("com.example.tool%1").arg(i));
        for (const auto& [name, id] : apps)
            sim::BundleWriter::write(env.sim.resolvePath(QStringLiteral("/Applications/%1.app").arg(name)), {id, name, {}});
        env.settle();
        ensureQtApplication();
        previous = screens::installWindowing(&windowing);
        auto& centre = notifications::defaultCenter();
        closeRequests = notifications::Observation(centre, centre.addObserver(kMainWindowDidRequestClose, [this](const auto&) { ++closesAsked; }));
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        delegate->showMainWindow();
        env.advance(1.0);
        view = delegate->mainWindowController()->contentView();
        ASSERT_TRUE(view->isVisible());
    }
    void TearDown() override
    {
        closeRequests.reset();
        delegate.reset();
        screens::installWindowing(previous);
    }

    void fromDisplay(QEvent& event)
    {
        QCoreApplication::sendEvent(view->windowHandle(), &event);
        env.settle();
    }
    void key(int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = {})
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, qtKey, modifiers, text);
            fromDisplay(event);
        }
    }
    void type(const QString& text)
    {
        for (const QChar c : text) key(Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, at, at, Qt::LeftButton, held, {});
        fromDisplay(event);
    }
    void click(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // A mouse's notches (negative: toward the end), else a touchpad's points.
    void wheel(QPointF at, int notches, QPoint points = {})
    {
        QWheelEvent event(at, at, points, QPoint(0, notches * 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        fromDisplay(event);
    }

    MainViewLayer* layer(MainViewLayer::Kind kind) const { return view->layer(kind); }
    QPointF inCard(MainViewLayer::Kind kind, QPointF point) const { return layer(kind)->cardFrame().topLeft() + point; }
    SettingsView* openSettings()
    {
        view->router().showSettings();
        env.settle();
        return dynamic_cast<SettingsView*>(layer(MainViewLayer::Kind::settings)->content());
    }
    // A view of the settings page scrolled into sight, as a point of the main view.
    QPointF onPage(SettingsView& page, const QWidget& control, QPointF inControl)
    {
        page.scrollToVisible(control);
        return inCard(MainViewLayer::Kind::settings, page.frameOf(control).topLeft() + inControl);
    }
    bool windowShown()
    {
        for (const screens::WindowState& w : windowing.windows())
            if (w.role == QStringLiteral("mainWindow")) return w.isVisible;
        return false;
    }

    SimEnvironment env;
    screens::QtWindowing windowing;
    screens::WindowingService* previous = nullptr;
    notifications::Observation closeRequests;
    int closesAsked = 0;
    std::unique_ptr<AppDelegate> delegate;
    MainView* view = nullptr;
};

TEST_F(MainWindowOnQtTest, EachKeyTypedIntoAPickersSearchFieldShowsOnceAndTheListFollows)
{
    struct Picker {
        const char* name;
        MainViewLayer::Kind kind;
        std::function<void()> open;
    };
    AppRouter& router = view->router();
    const Picker pickers[] = {
        {"ignored apps", MainViewLayer::Kind::ignoredApps, [&] { router.setIgnoredAppsPickerPresented(true); }},
        {"choose app", MainViewLayer::Kind::appPicker, [&] {
             router.setAddAppRoute(AddAppRoute{});
             router.setAppPickerPresented(true);
         }},
    };
    for (const Picker& p : pickers) {
        SCOPED_TRACE(p.name);
        p.open();
        env.advance(1.0);
        ASSERT_TRUE(layer(p.kind));
        QWidget* content = layer(p.kind)->content();
        auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(content);
        auto* chooser = dynamic_cast<AppPickerView*>(content);
        type(QStringLiteral("no"));
        const SearchTextField& field = ignored ? ignored->searchField() : chooser->searchField();
        EXPECT_EQ(field.text(), QStringLiteral("no"));
        EXPECT_EQ(bundleIDsOf(ignored ? ignored->filteredApps() : chooser->filteredApps()), QStringList{"com.apple.Notes"});
        key(Qt::Key_Escape);
        EXPECT_FALSE(layer(p.kind));
        EXPECT_EQ(closesAsked, 0);
        router.setAddAppRoute(std::nullopt);
        env.settle();
    }
}

// A click anywhere on the settings page: a row's title, the gap between the header and the cards,
// a switch. None comes back as another click; the switch turns once.
TEST_F(MainWindowOnQtTest, AClickOnATitleAGapOrAControlOfTheSettingsPageActsOnce)
{
    SettingsView* page = openSettings();
    ASSERT_TRUE(page);
    const auto* title = firstOf<SettingsRowTitle>(*page);
    ASSERT_TRUE(title);
    click(onPage(*page, *title, {4, 4}));
    const QRectF header = page->frameOf(*page->header());
    click(inCard(MainViewLayer::Kind::settings, QPointF(header.center().x(), header.bottom() + SettingsView::kStackSpacing / 2.0)));
    EXPECT_TRUE(view->router().overlay());

    auto* toggle = firstOf<SettingsSwitch>(*page);
    ASSERT_TRUE(toggle);
    const bool was = toggle->isChecked();
    click(onPage(*page, *toggle, QPointF(toggle->width() / 2.0, toggle->height() / 2.0)));
    EXPECT_NE(toggle->isChecked(), was);
    EXPECT_TRUE(view->router().overlay());
}

// Tab from the page's start: every control of the page in turn (the About, Contact and Community
// cards at its end too), each scrolled into sight with the ring around it, then the first again;
// Shift+Tab goes back.
TEST_F(MainWindowOnQtTest, TabReachesEveryControlOfTheSettingsPageWithTheRingAroundIt)
{
    SettingsView* page = openSettings();
    ASSERT_TRUE(page);
    std::set<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const bool control = dynamic_cast<QAbstractButton*>(w) || dynamic_cast<QAbstractSlider*>(w) || dynamic_cast<QComboBox*>(w) ||
                             dynamic_cast<QLineEdit*>(w) || dynamic_cast<HotkeyRecordField*>(w);
        if (control && w->isVisibleTo(page) && w->isEnabled()) controls.insert(w);
    }
    ASSERT_GT(controls.size(), 20u);
    EXPECT_FALSE(page->focusRing()->ringFrame());

    const QRectF visible(QPointF(0, 0), QSizeF(page->size()));
    std::vector<QWidget*> visited;
    for (size_t i = 0; i < controls.size(); ++i) {
        key(Qt::Key_Tab);
        QWidget* focused = view->focusWidget();
        ASSERT_TRUE(focused);
        SCOPED_TRACE(focused->metaObject()->className());
        visited.push_back(focused);
        const QRectF frame = page->frameOf(*focused);
        EXPECT_TRUE(visible.contains(frame)) << "scrolled into sight";
        const std::optional<QRectF> ring = page->focusRing()->ringFrame();
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->contains(frame) && !frame.contains(*ring));
    }
    EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end()), controls);
    EXPECT_TRUE(controls.count(firstOf<ContactLinkRow>(*page->card<ContactSection>())));
    key(Qt::Key_Tab);
    EXPECT_EQ(view->focusWidget(), visited.front());
    key(Qt::Key_Backtab, {}, Qt::ShiftModifier);
    EXPECT_EQ(view->focusWidget(), visited.back());
}

// The wheel scrolls what lies under the pointer to its end: the settings page, a card's list on it
// (before the page), a picker's list, whose last row then takes a click.
TEST_F(MainWindowOnQtTest, TheWheelScrollsThePageACardsListAndAPickersListToTheirEnds)
{
    std::vector<GlobalIgnoredApp> ignored;
    for (int i = 0; i < 20; ++i)
        ignored.push_back({QStringLiteral("Tool %1").arg(i), QStringLiteral("com.example.tool%1").arg(i), QStringLiteral("/Applications/Tool.app")});
    SwitcherSettings::saveGlobalIgnoredApps(ignored);
    SettingsView* page = openSettings();
    ASSERT_TRUE(page);
    const QPointF middle = layer(MainViewLayer::Kind::settings)->cardFrame().center();
    wheel(middle, -1);
    const double afterNotch = page->scrollOffset();
    EXPECT_GT(afterNotch, 0);
    wheel(middle, 0, QPoint(0, -25));
    EXPECT_DOUBLE_EQ(page->scrollOffset(), afterNotch + 25);

    QScrollArea* cardList = page->card<GlobalIgnoredAppsSection>()->list();
    const QPointF overList = onPage(*page, *cardList, QPointF(cardList->width() / 2.0, cardList->height() / 2.0));
    const double pageOffset = page->scrollOffset();
    wheel(overList, -1);
    EXPECT_GT(cardList->verticalScrollBar()->value(), 0);
    EXPECT_EQ(page->scrollOffset(), pageOffset) << "the list under the pointer scrolls first";
    wheel(overList, -100);
    EXPECT_EQ(cardList->verticalScrollBar()->value(), cardList->verticalScrollBar()->maximum());
    wheel(overList, -1000);
    EXPECT_EQ(page->scrollOffset(), page->maxScrollOffset()) << "then the page";
    key(Qt::Key_Escape);

    view->router().setIgnoredAppsPickerPresented(true);
    env.advance(1.0);
    auto* dialog = dynamic_cast<IgnoredAppsPickerDialog*>(layer(MainViewLayer::Kind::ignoredApps)->content());
    ASSERT_TRUE(dialog);
    const QPointF list = inCard(MainViewLayer::Kind::ignoredApps, dialog->listFrame().center());
    wheel(list, -1000);
    // The last row at the bottom of the list takes its click.
    const size_t last = dialog->filteredApps().size() - 1;
    EXPECT_DOUBLE_EQ(dialog->rowFrame(last).bottom(), dialog->listFrame().bottom());
    const QString lastApp = dialog->filteredApps()[last].bundleID;
    ASSERT_FALSE(dialog->selectedBundleIDs().count(lastApp));
    click(inCard(MainViewLayer::Kind::ignoredApps, dialog->rowFrame(last).center()));
    EXPECT_TRUE(dialog->selectedBundleIDs().count(lastApp));
}

// Esc closes the top layer only: a sheet over the settings page, then the page, then the window;
// Choose App over Add App, then Add App. Ctrl+W asks for the window to close, once.
TEST_F(MainWindowOnQtTest, EscClosesOnlyTheTopLayerAndCtrlWAsksOnceForTheClose)
{
    SettingsView* page = openSettings();
    ASSERT_TRUE(page);
    page->card<WindowExclusionRulesSection>()->startNewRule();
    env.settle();
    ASSERT_TRUE(view->openSheet());
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->openSheet());
    EXPECT_TRUE(view->router().overlay());
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->router().overlay());
    EXPECT_EQ(closesAsked, 0);

    AppRouter& router = view->router();
    router.setAddAppRoute(AddAppRoute{});
    env.settle();
    auto* add = dynamic_cast<AddAppDialog*>(layer(MainViewLayer::Kind::addApp)->content());
    ASSERT_TRUE(add);
    click(inCard(MainViewLayer::Kind::addApp, add->chooseButtonFrame().center()));
    ASSERT_TRUE(router.appPickerPresented());
    key(Qt::Key_Escape);
    EXPECT_FALSE(router.appPickerPresented());
    EXPECT_TRUE(router.addAppRoute());
    key(Qt::Key_Escape);
    EXPECT_FALSE(router.addAppRoute());
    EXPECT_EQ(closesAsked, 0);
    EXPECT_TRUE(windowShown());

    key(Qt::Key_W, QStringLiteral("\x17"), Qt::ControlModifier);
    EXPECT_EQ(closesAsked, 1);
    EXPECT_FALSE(windowShown());
}

} // namespace
} // namespace velmor::test
