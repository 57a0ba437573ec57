#include "main-window/MainView.h"

#include "main-window/AppRouter.h"
#include "main-window/MainWindowHost.h"
#include "services/LocalizationObserver.h"
#include "services/MainWindowNotifications.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmor {

MainView::MainView(QWidget* parent) : QWidget(parent), appRouter(std::make_unique<AppRouter>())
{
    applyLanguage();
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        applyLanguage();
        update();
    });
    connect(appRouter.get(), &AppRouter::changed, this, qOverload<>(&QWidget::update));
    auto& centre = notifications::defaultCenter();
    didShowObservation = notifications::Observation(centre, centre.addObserver(kMainWindowDidShow, [this](const auto&) {
                                                         ++didShowCount;
                                                         update();
                                                     }));
}

MainView::~MainView() = default;

void MainView::applyLanguage() { setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight); }

void MainView::didAppear()
{
    for (MainWindowHost* window : MainWindowHost::all()) window->setRouter(appRouter.get());
}

void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    didAppear();
}

bool MainView::isAppPickerShown() const { return appRouter->appPickerPresented(); }

void MainView::pickApp(const QString& path, const QString& name, const QString& bundleIdentifier)
{
    if (!appRouter->appPickerPresented()) return;
    if (auto picked = appRouter->onAppPicked) picked(path, name, bundleIdentifier);
    appRouter->setAppPickerPresented(false);
    appRouter->onAppPicked = nullptr;
}

void MainView::cancelAppPicker()
{
    appRouter->setAppPickerPresented(false);
    appRouter->onAppPicked = nullptr;
}

void MainView::requestClose() { notifications::defaultCenter().post(kMainWindowDidRequestClose); }

void MainView::keyPressEvent(QKeyEvent* event)
{
    if (!hostWindow) return QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape) return hostWindow->cancelOperation();
    if (event->matches(QKeySequence::Close)) return hostWindow->performClose();
    QWidget::keyPressEvent(event);
}

void MainView::paintEvent(QPaintEvent*)
{
    // A clear window over the desktop; the dock and the settings draw on a dimmed backdrop.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath backdrop;
    backdrop.addRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 18, 18);
    p.fillPath(backdrop, QColor(24, 24, 28, 200));
}

} // namespace velmor
