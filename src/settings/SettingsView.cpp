#include "settings/SettingsView.h"

#include "platform/dispatch/Dispatch.h"
#include "services/LocalizationObserver.h"
#include "settings/AboutAppInfoBlock.h"
#include "settings/AboutInfoColumn.h"
#include "settings/AboutUpdateRow.h"
#include "settings/CommunitySection.h"
#include "settings/ContactSection.h"
#include "settings/GroupQRCard.h"
#include "settings/IgnoredAppsPicker.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferenceEdgeFeather.h"
#include "ui-kit/PreferencePageBackground.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// The deepest widget under a point of `view` that takes clicks, looking only at widgets that show
// whenever the page shows (the page may be off screen).
QWidget* clickTarget(QWidget& view, QPoint point)
{
    const QObjectList& children = view.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow() || (child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden())) continue;
        if (child->testAttribute(Qt::WA_TransparentForMouseEvents) || !child->geometry().contains(point)) continue;
        if (QWidget* deeper = clickTarget(*child, point - child->pos())) return deeper;
        return child;
    }
    return nullptr;
}

// A layout and every layout nested in it forget what they measured (a widget's layout does not
// pass that on to the layouts inside it).
void invalidateNested(QLayout& layout)
{
    layout.invalidate();
    for (int i = 0; i < layout.count(); ++i)
        if (QLayout* inner = layout.itemAt(i)->layout()) invalidateNested(*inner);
}

} // namespace

QString SettingsView::columnName(Column column) { return column == Column::left ? QStringLiteral("left") : QStringLiteral("right"); }

void SettingsView::cardDidAppear(PreferenceCard& card)
{
    if (auto* contact = dynamic_cast<ContactSection*>(&card)) contact->column()->updateRow()->checkIfNeeded();
    if (auto* community = dynamic_cast<CommunitySection*>(&card)) community->tile()->loadIfNeeded();
}

SettingsView::SettingsView(std::unique_ptr<IgnoredAppsPicker> ignoredAppsPicker, QWidget* parent)
    : QWidget(parent), picker(std::move(ignoredAppsPicker))
{
    background = new PreferencePageBackground(this);

    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);

    content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(kHorizontalPadding, kTopPadding, kHorizontalPadding, kBottomPadding);
    stack->setSpacing(kStackSpacing);
    headerBlock = new AboutAppInfoBlock(content);
    stack->addWidget(headerBlock);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(kColumnSpacing);
    columns->setContentsMargins(0, 0, 0, 0);
    for (QWidget*& column : columnViews) {
        column = new QWidget(content);
        column->setAttribute(Qt::WA_TranslucentBackground);
        auto* cardStack = new QVBoxLayout(column);
        cardStack->setContentsMargins(0, 0, 0, 0);
        cardStack->setSpacing(kCardSpacing);
        columns->addWidget(column, 1, Qt::AlignTop);
    }
    stack->addLayout(columns);
    stack->addStretch(1);

    CardContext context{*picker};
    for (const CardEntry& entry : cardTable()) {
        PreferenceCard* made = entry.make(context);
        QWidget* column = columnViews[entry.column == Column::left ? 0 : 1];
        made->setParent(column);
        static_cast<QVBoxLayout*>(column->layout())->addWidget(made);
        placed.push_back({entry.column, entry.typeName, made});
    }
    for (QWidget* column : columnViews) static_cast<QVBoxLayout*>(column->layout())->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills its widget's background; the page's backdrop shows through instead.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);

    edgeFeather = new PreferenceEdgeFeather(kFeatherWidth, this);
    edgeFeather->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kHostWidth, kHostHeight);
    layOut();

    // A new language rewrites every title at once. The news of each climbs towards the page one
    // level a turn and may not reach it (a pass for a shallow row's news stops the deeper rows'
    // on the way): once every title is written, the page is measured again as a whole.
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        dispatch::main().async([self = QPointer<SettingsView>(this)] {
            if (self) self->layOut();
        });
    });
}

SettingsView::~SettingsView()
{
    // The cards may reach the picker while they go.
    delete scroll;
}

void SettingsView::didAppear()
{
    for (const PlacedCard& p : placed) cardDidAppear(*p.card);
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // Rows shown or hidden inside a card change the page's height.
    if (watched == content && event->type() == QEvent::LayoutRequest && !layingOut) layOut();
    return QWidget::eventFilter(watched, event);
}

void SettingsView::layOut()
{
    if (layingOut) return;
    layingOut = true;
    const double keptOffset = scrollOffset();
    for (QWidget* view : {static_cast<QWidget*>(background), static_cast<QWidget*>(scroll), static_cast<QWidget*>(edgeFeather)})
        view->setGeometry(rect());
    scroll->viewport()->setGeometry(QRect(QPoint(0, 0), scroll->size()));

    const int pageWidth = scroll->viewport()->width();
    const int column = columnWidth(pageWidth);
    for (const PlacedCard& p : placed) p.card->setFixedWidth(column);
    for (QWidget* view : columnViews) view->setFixedWidth(column);
    // Everything is measured afresh: a hidden widget's size changes reach no layout by themselves,
    // and a layout keeps what each of its views measured until that view says it changed.
    QList<QWidget*> inside = content->findChildren<QWidget*>();
    inside.prepend(content);
    for (QWidget* view : inside) view->updateGeometry();
    for (QWidget* view : inside)
        if (view->layout()) invalidateNested(*view->layout());
    QLayout* stack = content->layout();
    const int height = stack->hasHeightForWidth() ? stack->totalHeightForWidth(pageWidth) : stack->totalSizeHint().height();
    content->resize(pageWidth, std::max(height, scroll->viewport()->height()));
    for (QWidget* view : inside)
        if (view->layout()) view->layout()->activate();

    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setRange(0, std::max(0, content->height() - scroll->viewport()->height()));
    bar->setPageStep(scroll->viewport()->height());
    bar->setValue(int(std::lround(keptOffset)));
    content->move(0, -bar->value());
    background->lower();
    edgeFeather->raise();
    // The requests this pass posted are answered already.
    QCoreApplication::removePostedEvents(content, QEvent::LayoutRequest);
    layingOut = false;
}

double SettingsView::scrollOffset() const { return scroll->verticalScrollBar()->value(); }

double SettingsView::contentHeight() const { return content->height(); }

double SettingsView::maxScrollOffset() const { return scroll->verticalScrollBar()->maximum(); }

void SettingsView::scrollTo(double offset)
{
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(int(std::lround(std::clamp(offset, 0.0, double(bar->maximum())))));
    content->move(0, -bar->value());
}

QRectF SettingsView::contentFrameOf(const QWidget& view) const
{
    return QRectF(QPointF(view.mapTo(content, QPoint(0, 0))), QSizeF(view.size()));
}

QRectF SettingsView::frameOf(const QWidget& view) const
{
    return QRectF(QPointF(view.mapTo(this, QPoint(0, 0))), QSizeF(view.size()));
}

void SettingsView::scrollToVisible(const QWidget& view)
{
    const QRectF frame = contentFrameOf(view);
    const double visible = scroll->viewport()->height();
    const double offset = scrollOffset();
    if (frame.top() < offset || frame.height() > visible) return scrollTo(frame.top());
    if (frame.bottom() > offset + visible) scrollTo(frame.bottom() - visible);
}

QWidget* SettingsView::controlAt(QPointF point) const
{
    return clickTarget(*const_cast<SettingsView*>(this), point.toPoint());
}

void SettingsView::click(QPointF point)
{
    QWidget* target = controlAt(point);
    if (!target) return;
    const QPointF local = point - QPointF(target->mapTo(this, QPoint(0, 0)));
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace velmor
