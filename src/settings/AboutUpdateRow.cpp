/*
 * Shows the result of an update check as one of four states and offers the action that fits. An
 * answer from the service passes through `applyCheckResult` and `stateFor` into `setState`, which
 * stores it, has `present` fit the controls to it and traces the change. What is visible depends
 * on `state` and `downloadFailed` together, so code that changes either outside `setState` has to
 * call `present` itself. The service and workspace callbacks hold the row by QPointer, since it
 * may be gone when they run.
 */
#include "settings/AboutUpdateRow.h"

#include "platform/workspace/Workspace.h"
#include "services/AppBundleInfo.h"
#include "services/AppInfoService.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/NumberFormat.h"
#include "settings/ContactLinkRow.h"
#include "settings/SettingsPageTrace.h"
#include "settings/SettingsPlainButton.h"
#include "settings/SettingsProgressIndicator.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace velmor {

namespace {

QLabel* updateRowText(double points, QWidget* parent)
{
    auto* label = new PictureLabel(parent);
    appFont(*label, points, QFont::Normal);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

QString AboutUpdateRow::currentVersion() { return appShortVersion(); }

AboutUpdateRow::UpdateState AboutUpdateRow::stateFor(const std::optional<QString>& version)
{
    if (!version) return {UpdateState::Case::failure, {}};
    // The service's version goes first and the installed one second. With 2.1 installed, an answer
    // of 2.2 gives `available` carrying "2.2", and an answer of 2.1 gives `latest`.
    if (AppInfoService::isVersion(*version, currentVersion())) return UpdateState::available(*version);
    return {UpdateState::Case::latest, {}};
}

AboutUpdateRow::UpdateState AboutUpdateRow::initialState()
{
    const std::optional<QString>& cached = AppInfoService::shared().cachedLatestVersion();
    // An empty cache must not reach stateFor, which would take it for a failed check. The default
    // state is `checking`, the one in which checkIfNeeded asks the service.
    return cached ? stateFor(cached) : UpdateState{};
}

AboutUpdateRow::AboutUpdateRow(QWidget* parent) : QWidget(parent), state(initialState())
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    row->setSpacing(8);
    title = updateRowText(13, this);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addSpacing(4); // with the row's spacing, at least 12 points before the state
    row->addStretch(1);

    // Spinner and text share one container, so present() shows or hides them with a single call.
    checkingView = new QWidget(this);
    auto* checking = new QHBoxLayout(checkingView);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->setSpacing(5);
    spinner = new SettingsProgressIndicator(SettingsProgressIndicator::Size::small, checkingView);
    checkingText = updateRowText(11, checkingView);
    checking->addWidget(spinner, 0, Qt::AlignVCenter);
    checking->addWidget(checkingText, 0, Qt::AlignVCenter);
    row->addWidget(checkingView, 0, Qt::AlignVCenter);

    message = updateRowText(11, this);
    row->addWidget(message, 0, Qt::AlignVCenter);
    const DynamicColor accent = DynamicColor::systemBlue();
    downloadButton = new SettingsPlainButton({}, {11, QFont::DemiBold, accent, accent.opacity(0.14), QMargins(10, 4, 10, 4)}, this);
    downloadButton->setObjectName(QStringLiteral("update"));
    connect(downloadButton, &QAbstractButton::clicked, this, [this] { download(); });
    row->addWidget(downloadButton, 0, Qt::AlignVCenter);
    retryButton = new SettingsPlainButton({}, {11, QFont::Normal, DynamicColor::secondaryLabel(), std::nullopt, {}}, this);
    // The same object name as the download button: the two are never meant for the same state, and
    // actionButton() tells which one applies.
    retryButton->setObjectName(QStringLiteral("update"));
    connect(retryButton, &QAbstractButton::clicked, this, [this] { retry(); });
    row->addWidget(retryButton, 0, Qt::AlignVCenter);

    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] { relocalize(); });
    new AppearanceObserver(*this, [this] { followAppearance(); });
    followAppearance();
    // Comes last because it touches the title, the checking text and both buttons, and because its
    // closing present() call sets which controls are visible at first.
    relocalize();
}

void AboutUpdateRow::relocalize()
{
    title->setText(L(kTitle));
    checkingText->setText(L(kChecking));
    retryButton->setText(L(kRetry));
    retryButton->updateGeometry();
    // The message and the download button depend on the state as well as the language, so
    // present() writes their texts again.
    present(state);
}

void AboutUpdateRow::followAppearance()
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::label().resolved(appearance));
    title->setPalette(palette);
    palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(appearance));
    checkingText->setPalette(palette);
    message->setPalette(palette);
}

void AboutUpdateRow::present(const UpdateState& shown)
{
    using Case = UpdateState::Case;
    checkingView->setVisible(shown.kind == Case::checking);
    downloadButton->setVisible(shown.kind == Case::available);
    const QString downloadText = L(downloadFailed ? ContactLinkRow::kOpenFailed : kDownload);
    // present() runs on many occasions; the comparison spares the row a new layout when the
    // button's text is unchanged.
    if (downloadButton->text() != downloadText) {
        downloadButton->setText(downloadText);
        downloadButton->updateGeometry();
    }
    retryButton->setVisible(shown.kind == Case::failure);
    // A failed download takes the message's room: the button says what happened.
    message->setVisible((shown.kind == Case::available && !downloadFailed) || shown.kind == Case::latest);
    // The version takes the place of %@ in the translated format. In the states without a message
    // the label keeps its old text but is hidden.
    if (shown.kind == Case::available) message->setText(localizedTextFormat(kAvailableFormat, shown.version));
    if (shown.kind == Case::latest) message->setText(L(kLatest));
    spinner->update();
}

QString AboutUpdateRow::stateName() const
{
    switch (state.kind) {
    // `asked` is never set back, so `idle` cannot return once the first request has been made.
    case UpdateState::Case::checking: return asked ? QStringLiteral("checking") : QStringLiteral("idle");
    case UpdateState::Case::available: return QStringLiteral("available");
    case UpdateState::Case::latest: return QStringLiteral("upToDate");
    case UpdateState::Case::failure: return QStringLiteral("failed");
    }
    return {};
}

void AboutUpdateRow::setState(UpdateState next)
{
    const UpdateState previous = state;
    // The name is taken before `asked` changes. On the first request the state is `checking`
    // before and after, and only the name moves, from "idle" to "checking".
    const QString before = stateName();
    // Entering `checking` here always goes with a request.
    if (next.kind == UpdateState::Case::checking) asked = true;
    // Must compare before `state` is overwritten. After a failed download, a second answer of 2.2
    // keeps the button's failure text, while 2.3 is a different state and clears it.
    if (!(next == state)) downloadFailed = false;
    state = std::move(next);
    present(state);
    // Skips the trace when neither name nor state moved, as when checkIfNeeded runs again while
    // still `checking`; the controls have been refreshed by then all the same.
    if (stateName() == before && state == previous) return;
    traceSettingsPage(QStringLiteral("updateState"), [this] {
        platform::ValueDict fields{{QStringLiteral("updateState"), stateName()}};
        // Only `available` carries a version; the other states trace an empty value under the same
        // key.
        fields[QStringLiteral("version")] = state.kind == UpdateState::Case::available ? platform::Value(state.version) : platform::Value();
        return fields;
    });
}

void AboutUpdateRow::checkIfNeeded()
{
    if (state.kind != UpdateState::Case::checking) return;
    // Has to precede the request: a cached answer can arrive at once, and resetting the state
    // afterwards would wipe it out.
    setState({});
    AppInfoService::shared().fetchLatestVersion(false, [row = QPointer<AboutUpdateRow>(this)](const std::optional<QString>& version) {
        if (row) row->applyCheckResult(version);
    });
}

void AboutUpdateRow::retry()
{
    setState({});
    // `true` forces a new request instead of settling for the cached answer. The state is back at
    // `checking` by now, so the retry button is already hidden.
    AppInfoService::shared().fetchLatestVersion(true, [row = QPointer<AboutUpdateRow>(this)](const std::optional<QString>& version) {
        if (row) row->applyCheckResult(version);
    });
}

void AboutUpdateRow::applyCheckResult(const std::optional<QString>& version) { setState(stateFor(version)); }

void AboutUpdateRow::download()
{
    // Clears an earlier failure first, so the button returns to its normal text and the message
    // reappears until the outcome of this attempt is known.
    downloadFailed = false;
    present(state);
    workspace::openURL(AppInfoService::kWebsiteURL, [row = QPointer<AboutUpdateRow>(this)](bool opened) {
        if (!row) return;
        row->downloadFailed = !opened;
        // Goes straight to present(): opening the website leaves the update state as it is, so
        // there is nothing for setState to store or trace.
        row->present(row->state);
    });
}

SettingsPlainButton* AboutUpdateRow::actionButton() const
{
    if (state.kind == UpdateState::Case::available) return downloadButton;
    if (state.kind == UpdateState::Case::failure) return retryButton;
    return nullptr;
}

QString AboutUpdateRow::stateText() const
{
    switch (state.kind) {
    // The texts are read back from the controls, so they come in the language currently shown.
    case UpdateState::Case::checking: return checkingText->text();
    case UpdateState::Case::available: return downloadFailed ? QString() : message->text();
    case UpdateState::Case::latest: return message->text();
    case UpdateState::Case::failure: return retryButton->text();
    }
    return {};
}

} // namespace velmor
