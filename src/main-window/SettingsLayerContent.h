#pragma once
#include "main-window/RouterIgnoredAppsPicker.h"

#include <QWidget>

namespace velmor {

class AppRouter;
class GlobalIgnoredAppsSection;

// What the settings card of the main view holds until the settings page takes its place: the card
// of the apps the all-apps panel ignores, whose add button opens the ignored-apps picker through
// the router. The main view hands it the clicks on the card. Main thread.
//
// FIXME: the least form of the settings page; the settings panes replace it with every section.
class SettingsLayerContent : public QWidget {
public:
    SettingsLayerContent(AppRouter& router, QWidget* parent = nullptr);

    GlobalIgnoredAppsSection* ignoredAppsSection() const { return ignoredAppsCard; }
    // The add button's frame in this view.
    QRectF addButtonFrame() const;
    // A click at a point of this view: the add button, or a remove button of the list.
    void click(QPointF point);

private:
    void layOut() const;

    RouterIgnoredAppsPicker picker;
    GlobalIgnoredAppsSection* ignoredAppsCard = nullptr;
};

} // namespace velmor
