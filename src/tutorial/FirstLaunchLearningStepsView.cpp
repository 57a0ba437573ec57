/*
 * Shows the current lesson, or the completion notice, as a card. The static content() turns the
 * selection's step and completion flag into plain values; refresh() stores them and hands them to
 * the badge, the labels and the button, while painting takes its tint from the stored copy.
 * Changes of the selection and of the interface language both lead back to refresh().
 */
#include "tutorial/FirstLaunchLearningStepsView.h"

#include "platform/screens/Screens.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/HintCardBackground.h"
#include "tutorial/HintPalette.h"
#include "tutorial/HintText.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

constexpr double kLearningCardRadius = 10;
constexpr double kBadgeRadius = 7;
constexpr int kBadgeSide = 26;

QColor learningTint(bool completion, screens::Appearance appearance)
{
    // Only the green depends on the appearance passed in; the accent colour is taken as the
    // screens module reports it.
    return completion ? HintPalette::green(appearance) : screens::accentColor();
}

} // namespace

// The step's number on a tile of the card's tint.
class FirstLaunchLearningStepsView::Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kBadgeSide, kBadgeSide);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Plain fields without setters: whoever writes them must call update() on the badge, as
    // refresh() does.
    QString text;
    bool completion = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), kBadgeRadius),
                         learningTint(completion, effectiveAppearance(*this)));
        painter.setFont(appFont(14, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text);
    }
};

QString FirstLaunchLearningStepsView::stepName(FirstLaunchStep step)
{
    switch (step) {
    case FirstLaunchStep::allAppsHotkey: return L(QStringLiteral("全局 App 组合键"));
    case FirstLaunchStep::switchApp: return L(QStringLiteral("切换/打开应用"));
    case FirstLaunchStep::minimize: return L(QStringLiteral("最小化/反转最小化 高亮卡片窗口"));
    case FirstLaunchStep::close: return L(QStringLiteral("关闭高亮卡片窗口"));
    }
    // Reached only by a value outside the lessons above. With no default case, a compiler that
    // warns about switches can point out a newly added lesson.
    return {};
}

FirstLaunchLearningStepsView::Content FirstLaunchLearningStepsView::content(FirstLaunchStep step, bool completedAllSteps)
{
    // Completion is tested first because the selection stays on its last lesson when done. The
    // button is off here, matching stepBack(), which does nothing once complete.
    if (completedAllSteps)
        return {true, QStringLiteral("5"), L(QStringLiteral("教程步骤")),
                L(QStringLiteral("已经完成简单的教程,其他操作请自行探索")), false};
    // Raw values count from zero and the badge from one, so raw value 2 shows "3".
    return {false, QString::number(rawValue(step) + 1), L(QStringLiteral("教程步骤")), stepName(step),
            step != FirstLaunchStep::allAppsHotkey};
}

FirstLaunchLearningStepsView::FirstLaunchLearningStepsView(FirstLaunchHintSelection& selection,
                                                           std::function<void()> onGoBack, QWidget* parent)
    : QWidget(parent), selection(&selection), onGoBack(std::move(onGoBack)), appearance(*this, [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    badge = new Badge(this);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    caption = new HintText({}, 15, QFont::DemiBold, [](screens::Appearance a) { return DynamicColor::label().resolved(a); },
                           this);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detail = new HintText({}, 13, QFont::Medium, HintPalette::secondary, this);
    detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detail->setWordWrap(true);
    // A floor, not a fixed height: shorter names leave the label 34 high, and longer ones wrap and
    // make it grow.
    detail->setMinimumHeight(34);
    texts->addWidget(caption);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    back = new QPushButton(L(QStringLiteral("上一步")), this);
    back->setFocusPolicy(Qt::NoFocus);
    back->setFont(appFont(11, QFont::Normal));
    connect(back, &QPushButton::clicked, this, [this] {
        // The explicit this-> is needed: the bare name would mean the constructor's parameter,
        // which is not captured and has already been moved from.
        if (this->onGoBack) this->onGoBack();
    });
    row->addWidget(back, 0, Qt::AlignVCenter);
    // The bare name here is the constructor's reference parameter, not the QPointer member.
    // Passing this as context ends the connection when the card is destroyed.
    connect(&selection, &FirstLaunchHintSelection::changed, this, [this] { refresh(); });
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        // The button's text is not part of content(), so refresh() would leave it in the old
        // language.
        back->setText(L(QStringLiteral("上一步")));
        refresh();
    });
    // The signals report only later changes, so the state at construction has to be read once
    // here.
    refresh();
}

void FirstLaunchLearningStepsView::refresh()
{
    // The pointer clears itself if the selection is destroyed before the card; the card then keeps
    // what it last showed.
    if (!selection) return;
    current = content(selection->step(), selection->completedAllSteps());
    badge->text = current.badge;
    badge->completion = current.completion;
    badge->update();
    caption->setText(current.caption);
    detail->setText(current.detail);
    // A hidden button gives up its place in the row, so the texts get its width and the name may
    // wrap differently.
    back->setVisible(current.showsBackButton);
    // The labels and the badge repaint themselves, but the card's own background also depends on
    // the completion flag.
    update();
}

void FirstLaunchLearningStepsView::paintEvent(QPaintEvent*)
{
    const QColor tint = learningTint(current.completion, effectiveAppearance(*this));
    QPainter painter(this);
    paintHintCardBackground(painter, QRectF(rect()), kLearningCardRadius, withOpacity(tint, current.completion ? 0.12 : 0.1),
                            withOpacity(tint, 0.35));
}

} // namespace velmor
