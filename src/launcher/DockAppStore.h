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
    // The auto-listen switch, mirrored in "app.dockAutoListen"; on by default. A desktop without a
    // system Dock has nothing to follow: there it reads off whatever is stored, and the stored
    // value is left as it is.
    bool autoListenEnabled = true;
    const QString storageKey = QStringLiteral("velmor.addedApps");
    // Whether apps put in the system Dock are added here too.
    static inline const QString kAutoListenKey = QStringLiteral("app.dockAutoListen");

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

    // Changes
    // Each change of the list ends the same way: the new list assigned (views told), saved, every
    // hot key registered again, one log line.

    // Stores the switch under "app.dockAutoListen" when it changes; starting and stopping the Dock
    // watch is auto-listen's own affair.
    void setAutoListenEnabled(bool enabled);
    bool contains(const QString& bundleID) const;
    // The batch dialog's chosen Dock apps, in Dock order: they replace every entry of the same
    // apps, whatever its source, and take their Dock positions.
    void syncBatchApps(const std::vector<DockApp>& chosen);
    // Auto-listen's entries replace the previous auto entries (and the auto-owned entries of apps
    // still in the Dock); manual and batch entries stay. A result equal to the current list changes
    // nothing at all.
    void syncAutoApps(const std::vector<DockApp>& autoApps, const QStringList& dockOrder);
    // Drops the batch entries (auto-listen takes over the Dock's apps).
    void clearBatchApps();
    // Takes out every entry of the app; saves and re-registers even when none matched.
    void remove(const DockApp& app);
    // Empties the list and switches auto-listen off.
    void clearAll();

signals:
    void appsChanged();
    void autoListenEnabledChanged();

private:
    void load();
    // Assign, save, re-register.
    void commit(std::vector<DockApp> next);
};

} // namespace velmor
