/*
 * Shows one row per permission and keeps their state current through check, which asks for every
 * permission afresh and passes the results to the rows. Three paths lead there: the header button
 * directly, a request after a short delay, and autoRefresh, which showing the card and activating
 * the application both call and which limits its own rate. The activation observer lives only
 * while the card is shown. Until the first check the rows stand as not granted.
 */
#include "settings/PermissionManagementSection.h"

#include "platform/system/System.h"
#include "services/Localization.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PictureLabel.h"
#include "ui-kit/ViewAppearance.h"
#include "settings/PermissionRow.h"
#include "settings/SettingsPushButton.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSymbolButton.h"

#include <QLabel>
#include <QPointer>

namespace velmor {

std::vector<AppPermission> PermissionManagementSection::pagePermissions()
{
    if (!system::supports(system::Capability::accessPermissions)) return {};
    return {AppPermission::accessibility, AppPermission::screenRecording};
}

// Without a given time the last automatic check lies in the distant past, so the first one passes
// the interval test.
PermissionManagementSection::PermissionManagementSection(std::vector<AppPermission> permissions,
                                                         std::optional<dispatch::Seconds> lastAutoRefresh, QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), kFooter, {}, parent), shown(std::move(permissions)),
      lastAuto(lastAutoRefresh.value_or(kDistantPast))
{
    refresh = new SettingsSymbolButton(QStringLiteral("arrow.clockwise"), 11, QFont::Medium, QSize(16, 16));
    refresh->setObjectName(kRefreshId);
    connect(refresh, &QAbstractButton::clicked, this, [this] { check(); });
    setHeaderAccessory(refresh);

    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kFooter, [label = footerLabel()](const QString& footer) { label->setText(footer); });
    texts->text(QStringLiteral("刷新"), [button = refresh](const QString& help) { button->setToolTip(help); });

    // Reads shown, since the parameter of the constructor has been moved into it.
    for (AppPermission permission : shown) {
        auto* row = new PermissionRow(permission);
        // The permission is captured by value, because the loop variable is gone by the time of
        // the click.
        connect(row->requestButton(), &QAbstractButton::clicked, this, [this, permission] { request(permission); });
        rowViews.push_back(row);
        addRow(row);
    }
    // Both conditions count. An empty list where permissions do exist gives no note, and a list
    // passed in explicitly keeps its rows even without the capability.
    if (shown.empty() && !system::supports(system::Capability::accessPermissions)) {
        noPermissions = new PictureLabel;
        noPermissions->setObjectName(kNoPermissionsId);
        noPermissions->setWordWrap(true);
        noPermissions->setContentsMargins(0, PermissionRow::kVerticalPadding, 0, PermissionRow::kVerticalPadding);
        appFont(*noPermissions, PermissionRow::kTitlePoints, QFont::Normal);
        texts->text(kNoPermissionsText, [label = noPermissions](const QString& text) { label->setText(text); });
        // The colour is resolved for one appearance and written into the palette, so it has to be
        // worked out again at each change; the direct call below sets the first one.
        const auto followAppearance = [label = noPermissions] {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(effectiveAppearance(*label)));
            label->setPalette(palette);
        };
        new AppearanceObserver(*noPermissions, followAppearance);
        followAppearance();
        addRow(noPermissions);
        refresh->hide();
        footerLabel()->hide();
    }
}

void PermissionManagementSection::check()
{
    // The set is built anew, so a permission withdrawn in the meantime drops out and its row
    // offers the request again.
    grantedNow.clear();
    for (AppPermission permission : shown)
        if (permissions::isGranted(permission)) grantedNow.insert(permission);
    for (PermissionRow* row : rowViews) row->setGranted(grantedNow.count(row->permission()) > 0);
}

void PermissionManagementSection::autoRefresh()
{
    const dispatch::Seconds now = dispatch::now();
    // The interval itself does not pass: after a check at 10.0, a call at 12.0 is skipped and one
    // at 12.1 runs.
    if (!(now - lastAuto > kAutoRefreshInterval)) return;
    // Only automatic checks set the time, so the refresh button and the check after a request do
    // not hold back the next automatic one.
    lastAuto = now;
    check();
}

void PermissionManagementSection::requestPermission(AppPermission permission)
{
    if (!permissions::request(permission)) permissions::openSystemSettings(permission);
}

void PermissionManagementSection::request(AppPermission permission)
{
    requestPermission(permission);
    // The check waits to give the request time to take effect. The card may be destroyed before
    // then, so the task holds a QPointer, which turns null, rather than a bare this.
    dispatch::main().asyncAfter(kRecheckDelay, [card = QPointer<PermissionManagementSection>(this)] {
        if (card) card->check();
    });
}

void PermissionManagementSection::showEvent(QShowEvent* event)
{
    PreferenceCard::showEvent(event);
    // A repeated show event must not register a second observer, or each activation would call
    // autoRefresh twice.
    if (!activeObservation) {
        auto& centre = notifications::defaultCenter();
        activeObservation = notifications::Observation(
            centre, centre.addObserver(notifications::kApplicationDidBecomeActive, [this](const auto&) { autoRefresh(); }));
    }
    // Goes through the rate limit too: a card hidden and shown again within the interval keeps its
    // last result.
    autoRefresh();
}

void PermissionManagementSection::hideEvent(QHideEvent* event)
{
    PreferenceCard::hideEvent(event);
    // Ends the observation, so a hidden card does no checks on activation; the next show event
    // registers again.
    activeObservation.reset();
}

} // namespace velmor
