#pragma once
// The user's launcher apps (the launcher dock of the main window), each with its global hot key, and
// the auto-listen switch. Loaded from "velmor.addedApps" when first used; every change of the list
// is ordered, saved and followed by a re-registration of all hot keys. One shared instance, main
// thread only; views follow the change signals.

#include "launcher/DockApp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmor {

class DockAppStore : public QObject {
    Q_OBJECT

public:
    static DockAppStore& shared();

    DockAppStore();
    ~DockAppStore() override;

    // The launcher apps in display order.
    std::vector<DockApp> apps;
    // The auto-listen switch, mirrored in "app.dockAutoListen".
    bool autoListenEnabled = true;
    const QString storageKey = QStringLiteral("velmor.addedApps");

    // Writes `apps`. A stored value that does not decode is kept aside first (under
    // "velmor.addedApps.unreadable"), so a list this version cannot read is never lost unseen.
    void save();

    // Non-manual entries (batch, auto) by their position in the Dock order, those not in it after
    // them in input order; then the manual entries by their date added where both are known, else
    // by input position. Pure.
    static std::vector<DockApp> sortApps(const std::vector<DockApp>& apps, const QStringList& dockOrder);

    // The repair run once after loading: manual entries without a date are numbered 0, 1, 2, … in
    // list order; the list is ordered; saved when either changed anything.
    void normalizeLoadedApps();

    // Replaces `apps` and tells the views.
    void assignApps(std::vector<DockApp> next);

signals:
    void appsChanged();
    void autoListenEnabledChanged();

private:
    void load();
};

} // namespace velmor
