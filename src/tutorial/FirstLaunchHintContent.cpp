/*
 * Builds the widget tree once in the constructor; afterwards widgets are only shown, hidden and
 * refilled. A change of the selection, the held modifiers or the language ends in refresh(), which
 * derives visibility, texts and pictures from the current state. Permissions come in through
 * refreshMissingPermissions(), which goes on to refresh() only when the list differs. The lock
 * veil and the app cards' click targets are in no layout, so placeLock() and eventFilter() move
 * them along with the lesson area and the cards.
 */
#include "tutorial/FirstLaunchHintContent.h"

#include "platform/ax/Accessibility.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/screens/Screens.h"
#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "switcher/SwitcherActionKey.h"
#include "tutorial/AllAppsHotkeyStepCard.h"
#include "tutorial/AppHintCard.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchLearningStepsView.h"
#include "tutorial/FirstLaunchPermissionBanner.h"
#include "tutorial/HintCardBackground.h"
#include "tutorial/HintPalette.h"
#include "tutorial/HintText.h"
#include "tutorial/KeyIllustrationView.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "tutorial/OverhangLayoutItem.h"
#include "tutorial/StepKeyIllustrations.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

constexpr double kStepCardRadius = 12;
constexpr double kLockRadius = 14;
constexpr int kLockReach = 8; // the lock layer reaches this far below the lesson area
constexpr int kLockCircle = 40;
constexpr int kReplaySide = 64;
constexpr int kReplayFrameHeight = 149;
// The app cards draw their glow and badge beyond the lesson area's box: room for them above and at
// the sides (not below, where "前往主页" must stay clickable).
const QMargins kLessonOverhang(AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang, 0);
// Unlike the lesson's margins these include the bottom: a child widget is clipped to its parent,
// so the row's own widget needs room for a card's glow on all four sides.
const QMargins kAppRowOverhang(AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang);

} // namespace

// The lesson's frame: a faint rounded card with a hairline, 16 inside.
class FirstLaunchHintContent::StepCard : public QWidget {
public:
    // The observer's callback only schedules a repaint, since paintEvent() looks the colours up
    // afresh.
    explicit StepCard(QWidget* parent) : QWidget(parent), appearance(*this, [this] { update(); })
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor primary = HintPalette::primary(effectiveAppearance(*this));
        QPainter painter(this);
        paintHintCardBackground(painter, QRectF(rect()), kStepCardRadius, withOpacity(primary, 0.05), withOpacity(primary, 0.06));
    }

private:
    AppearanceObserver appearance;
};

// Laid over the disabled lesson area and 8 points below it: a dark veil with a padlock. It takes the
// clicks meant for the lesson.
class FirstLaunchHintContent::LockLayer : public QWidget {
public:
    explicit LockLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const screens::Appearance appearance = effectiveAppearance(*this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), kLockRadius),
                         QColor::fromRgbF(0, 0, 0, appearance == screens::Appearance::dark ? 0.42f : 0.32f));
        // The padlock sits in the middle of the lesson area, not of the veil that reaches below it.
        const QPointF centre(width() / 2.0, (height() - kLockReach) / 2.0);
        // For a lesson area of 300 by 200 the veil is 300 by 208, so the centre is (150, 100) and
        // the circle runs from (130, 80) to (170, 120).
        const QRectF circle(centre.x() - kLockCircle / 2.0, centre.y() - kLockCircle / 2.0, kLockCircle, kLockCircle);
        painter.setBrush(appearance == screens::Appearance::dark ? QColor(0x3A, 0x3A, 0x3C, 0xE6) : QColor(0xF2, 0xF2, 0xF2, 0xE6));
        painter.setPen(QPen(withOpacity(HintPalette::primary(appearance), 0.12), 0.5));
        // Inset by half the 0.5 pen, so that the stroke stays inside the 40-point circle.
        painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
        // Without a glyph for the symbol the veil shows the bare circle and still blocks the
        // lesson.
        if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("lock.fill"))) {
            painter.setFont(screens::SystemSymbols::font(18, QFont::DemiBold));
            painter.setPen(HintPalette::secondary(appearance));
            painter.drawText(circle, Qt::AlignCenter, QString(*glyph));
        }
    }
    // The empty handlers matter: QWidget's own versions ignore the event, which would pass it on
    // to the parent, while these leave it accepted and end it here.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
};

// The click target over an app card's tile.
class FirstLaunchHintContent::AppCardButton : public QAbstractButton {
public:
    explicit AppCardButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    // QAbstractButton leaves paintEvent() pure virtual. Painting nothing lets the card underneath
    // show through.
    void paintEvent(QPaintEvent*) override {}
};

// The flags observer and the selection are borrowed and held as QPointers, so code that runs after
// either is destroyed finds null instead of a dangling pointer. The app list and the actions are
// moved into members, and the body reads those.
FirstLaunchHintContent::FirstLaunchHintContent(std::vector<DockApp> appList, ModifierFlagsObserver& flags,
                                               FirstLaunchHintSelection& state, Actions actionList, QWidget* parent)
    : QWidget(parent), launcherApps(std::move(appList)), flagsObserver(&flags), selection(&state),
      actions(std::move(actionList))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Read before the banner is made, because the banner takes the list in its constructor. This
    // first reading emits no signal.
    missing = currentlyMissingPermissions();

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 12, 20, 12);
    stack->setSpacing(12);
    permissionBanner = new FirstLaunchPermissionBanner(missing, actions.onOpenSettings, this);
    stack->addWidget(permissionBanner);
    learning = new FirstLaunchLearningStepsView(state, actions.onGoBack, this);
    stack->addWidget(learning);

    lesson = new QWidget(this);
    auto* lessonStack = new QVBoxLayout(lesson);
    // The same margins go to the OverhangLayoutItem that holds the lesson and are taken off again
    // in lessonRect(). All three must agree, or the veil no longer covers the lesson's box.
    lessonStack->setContentsMargins(kLessonOverhang);
    lessonStack->setSpacing(16);
    apps = new QWidget(lesson);
    auto* appRow = new QHBoxLayout(apps);
    appRow->setContentsMargins(kAppRowOverhang);
    appRow->setSpacing(10);
    for (const DockApp& app : launcherApps) {
        auto* hintCard = new AppHintCard(app, false, apps);
        appRow->addItem(hintCard->layoutItem());
        // Created after its card, because a later sibling is stacked on top and so gets the click.
        // It is in no layout: its geometry comes from eventFilter() when the card moves or
        // resizes.
        auto* button = new AppCardButton(apps);
        button->setToolTip(app.name);
        hintCard->installEventFilter(this);
        // The app is captured by value, as the handler outlives the loop. A click only tells the
        // selection; which card looks selected is decided in refresh().
        connect(button, &QAbstractButton::clicked, this, [this, app] {
            if (selection) selection->select(app);
        });
        cards.emplace_back(button, hintCard);
    }
    lessonStack->addItem(new OverhangLayoutItem(apps, kAppRowOverhang));

    card = new StepCard(lesson);
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(16, 16, 16, 16);
    cardStack->setSpacing(12);
    allAppsPicture = new AllAppsHotkeyStepCard(flags, state, card);
    cardStack->addItem(allAppsPicture->layoutItem());
    // Picture and hint start empty; the refresh() that ends the constructor fills them as far as
    // the current step shows them.
    lessonPicture = new KeyIllustrationView({}, card);
    cardStack->addItem(lessonPicture->layoutItem());
    hintLabel = new HintText({}, 12, QFont::Medium, HintPalette::secondary, card);
    hintLabel->setWordWrap(true);
    cardStack->addWidget(hintLabel);
    replay = new QPushButton(card);
    replay->setFlat(true);
    replay->setFocusPolicy(Qt::NoFocus);
    replay->setToolTip(L(QStringLiteral("重新播放")));
    replay->setFixedHeight(kReplayFrameHeight);
    replay->setMinimumWidth(kReplaySide);
    if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("restart.circle"))) {
        replay->setText(QString(*glyph));
        replay->setFont(screens::SystemSymbols::font(kReplaySide, QFont::Normal));
    }
    QPalette replayPalette = replay->palette();
    replayPalette.setColor(QPalette::ButtonText, Qt::white);
    replay->setPalette(replayPalette);
    replay->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; }"));
    // An action may be empty, as when the controller builds a content only to measure it, and
    // calling an empty std::function would throw.
    connect(replay, &QPushButton::clicked, this, [this] {
        if (actions.onRestart) actions.onRestart();
    });
    cardStack->addWidget(replay, 0, Qt::AlignHCenter);
    lessonStack->addWidget(card);
    // Hung from the top of its room: a bubble shorter than its content for a moment (a step that adds
    // the app row, before the panel grows) cuts the bottom off instead of pushing the app cards up
    // over the learning card.
    stack->addItem(new OverhangLayoutItem(lesson, kLessonOverhang, Qt::AlignTop | Qt::AlignHCenter, true));

    // A child of the content and not of the lesson, so disabling the lesson while a permission is
    // missing does not reach it.
    link = new QPushButton(L(QStringLiteral("前往主页")), this);
    link->setFlat(true);
    link->setFocusPolicy(Qt::NoFocus);
    link->setFont(appFont(11, QFont::Normal));
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 0; }")
                            .arg(screens::accentColor().name()));
    connect(link, &QPushButton::clicked, this, [this] {
        if (actions.onOpenMainWindow) actions.onOpenMainWindow();
    });
    auto* linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(0, 0, 8, 0);
    linkRow->addStretch(1);
    linkRow->addWidget(link);
    stack->addLayout(linkRow);

    // A sibling of the lesson, not a child: the lesson's widget has no overhang at the bottom, so
    // a child would be clipped there and lose the 8 points below the box.
    lock = new LockLayer(this);
    lesson->installEventFilter(this);

    auto& centre = notifications::defaultCenter();
    activeObservation = notifications::Observation(
        centre, centre.addObserver(notifications::kApplicationDidBecomeActive,
                                   [this](const notifications::Notification&) { refreshMissingPermissions(); }));
    // With this as context object Qt drops these connections when the content is destroyed. The
    // short-lived contents built for measuring rely on it, since the shared language observer
    // outlives them.
    connect(&state, &FirstLaunchHintSelection::changed, this, [this] { refresh(); });
    connect(&flags, &ModifierFlagsObserver::flagsChanged, this, [this] { refresh(); });
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        // These two texts are set in the constructor and not by refresh(), so they are translated
        // again here. The hint goes through L() each time refresh() runs.
        link->setText(L(QStringLiteral("前往主页")));
        replay->setToolTip(L(QStringLiteral("重新播放")));
        refresh();
    });
    refresh();
}

FirstLaunchHintContent::~FirstLaunchHintContent() = default;

std::vector<AppPermission> FirstLaunchHintContent::currentlyMissingPermissions()
{
    std::vector<AppPermission> found;
    if (!ax::isProcessTrusted()) found.push_back(AppPermission::accessibility);
    if (!capture::preflightScreenCaptureAccess()) found.push_back(AppPermission::screenRecording);
    return found;
}

// The list is built in a fixed order, so comparing the vectors is enough to see a change. Granting
// only Screen Recording takes it from two entries to one: the banner is updated and the lock
// stays. The signal comes last, so that a listener that measures finds the new state in place.
void FirstLaunchHintContent::refreshMissingPermissions()
{
    std::vector<AppPermission> now = currentlyMissingPermissions();
    if (now == missing) return;
    missing = std::move(now);
    permissionBanner->setMissing(missing);
    refresh();
    emit missingPermissionsChanged();
}

QString FirstLaunchHintContent::hintText(FirstLaunchStep step)
{
    // There is no default case, so a compiler with switch warnings on can point at a step added
    // without a hint. The empty string below covers a value outside the enum.
    switch (step) {
    case FirstLaunchStep::allAppsHotkey: return L(QStringLiteral("按住组合键唤出全部 App 面板，松开关闭"));
    case FirstLaunchStep::switchApp: return L(QStringLiteral("唤出面板，切换/打开窗口"));
    case FirstLaunchStep::minimize: return L(QStringLiteral("先唤出面板，再按最小化键"));
    case FirstLaunchStep::close: return L(QStringLiteral("先唤出面板，再按关闭键"));
    }
    return {};
}

// Takes a snapshot of the target app, the held modifiers and the pressed keys and hands it to the
// builder for the step. The result does not follow later changes, so refresh() asks for a new one.
// It is empty once the selection or the flags observer is gone.
KeyIllustration FirstLaunchHintContent::lessonIllustration() const
{
    if (!selection || !flagsObserver) return {};
    const LessonKeys keys{selection->app(), flagsObserver->flags(), selection->isMainKeyPressed(), selection->isEscPressed()};
    switch (selection->step()) {
    // refresh() does not ask for a picture in the all-apps step, which has its own card; a direct
    // caller gets the switch-app keys.
    case FirstLaunchStep::allAppsHotkey:
    case FirstLaunchStep::switchApp: return switchAppKeys(keys);
    case FirstLaunchStep::minimize:
        return actionKeySteps(keys, displayText(SwitcherActionKey::minimize), L(QStringLiteral("最小化/反转最小化")),
                              selection->isMinimizeKeyPressed(), true, false);
    case FirstLaunchStep::close:
        return actionKeySteps(keys, displayText(SwitcherActionKey::close), L(QStringLiteral("关闭高亮卡片")),
                              selection->isCloseKeyPressed(), false, true);
    }
    return {};
}

// Sets each part from the current state without regard to the step shown before, so it can run at
// any time and repeatedly. Once the selection is gone it returns early and the last look stays.
void FirstLaunchHintContent::refresh()
{
    if (!selection) return;
    const bool completed = selection->completedAllSteps();
    const FirstLaunchStep step = selection->step();
    const bool locked = !missing.empty();
    permissionBanner->setVisible(locked);
    // Hidden only during the unfinished first step. After completion the row shows whatever step()
    // reports.
    apps->setVisible(!(step == FirstLaunchStep::allAppsHotkey && !completed));
    for (auto& [button, hintCard] : cards) hintCard->setSelected(hintCard->app().bundleID == selection->app().bundleID);
    allAppsPicture->setVisible(!completed && step == FirstLaunchStep::allAppsHotkey);
    lessonPicture->setVisible(!completed && step != FirstLaunchStep::allAppsHotkey);
    // isVisibleTo() and not isVisible(): the constructor and the measuring code run this before
    // the content is on screen, when isVisible() is false and the picture would stay empty.
    if (lessonPicture->isVisibleTo(this)) lessonPicture->setIllustration(lessonIllustration());
    hintLabel->setVisible(!completed);
    hintLabel->setText(hintText(step));
    replay->setVisible(completed);
    lesson->setEnabled(!locked);
    lock->setVisible(locked);
    if (locked) lock->raise();
    // Showing or hiding the banner moves the lesson only when the layout next runs; eventFilter()
    // then places the veil again.
    placeLock();
}

QWidget* FirstLaunchHintContent::lockOverlay() const { return lock; }

// The overhang is taken off left, right and top only: a widget at (-4, 76) of 408 by 224 gives the
// box (20, 100) of 360 by 200.
QRect FirstLaunchHintContent::lessonRect() const { return lesson->geometry().marginsRemoved(kLessonOverhang); }

// Null when no card has the ID, so callers must check; with a repeated ID the first card wins.
QAbstractButton* FirstLaunchHintContent::appCardButton(const QString& bundleID) const
{
    for (const auto& [button, hintCard] : cards)
        if (hintCard->app().bundleID == bundleID) return button;
    return nullptr;
}

AppHintCard* FirstLaunchHintContent::appCard(const QString& bundleID) const
{
    for (const auto& [button, hintCard] : cards)
        if (hintCard->app().bundleID == bundleID) return hintCard;
    return nullptr;
}

// Visibility is asked relative to the step card, so the answer also holds before the content is
// shown. After the last lesson both pictures are hidden and the result is null.
QWidget* FirstLaunchHintContent::shownIllustration() const
{
    if (allAppsPicture->isVisibleTo(card)) return allAppsPicture;
    if (lessonPicture->isVisibleTo(card)) return lessonPicture;
    return nullptr;
}

// A lesson box of 360 by 200 gets a veil of 360 by 208 with the same top-left corner.
void FirstLaunchHintContent::placeLock()
{
    const QRect area = lessonRect();
    lock->setGeometry(area.x(), area.y(), area.width(), area.height() + kLockReach);
}

void FirstLaunchHintContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshMissingPermissions();
}

void FirstLaunchHintContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLock();
}

// Watches the lesson for the veil and the app cards for their buttons. Card and button are
// siblings, so the geometry needs no mapping: a card of 92 by 92 at (100, 0) puts its button at
// (124, 24), 44 by 44.
bool FirstLaunchHintContent::eventFilter(QObject* watched, QEvent* event)
{
    // The banner coming or going can move the lesson while the content keeps its size, which
    // resizeEvent() would miss.
    if (watched == lesson && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) placeLock();
    // Each card's click target follows its tile.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        for (auto& [button, hintCard] : cards)
            if (watched == hintCard)
                button->setGeometry(hintCard->geometry().marginsRemoved(
                    QMargins(AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang)));
    // The base returns false, so the watched widgets still get their events.
    return QWidget::eventFilter(watched, event);
}

} // namespace velmor
