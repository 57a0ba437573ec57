/*
 * Stacks the website, e-mail, version and update rows of the about card, with a dotted line
 * between neighbours. The link rows start with empty titles, which the SettingsRowTexts made at
 * the end of the constructor fill in, as they do for the version row. The version row is painted
 * by hand with the link rows' own height and text painter, so it lines up with them.
 */
#include "settings/AboutInfoColumn.h"

#include "services/AppBundleInfo.h"
#include "services/AppInfoService.h"
#include "settings/AboutUpdateRow.h"
#include "settings/ContactLinkRow.h"
#include "settings/SettingsRowTexts.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace velmor {

namespace {

// "版本" and the version text, drawn as the link rows draw their texts, without the arrow.
class AboutVersionRow : public QWidget {
public:
    explicit AboutVersionRow(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("version"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(ContactLinkRow::rowHeight());
        // The texts are painted with no label behind them, so a change of appearance shows only
        // after a repaint is requested here.
        new AppearanceObserver(*this, [this] { update(); });
    }

    QString title;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ContactLinkRow::paintTexts(painter, *this, title, AboutInfoColumn::versionText(), 0, 8);
    }
};

} // namespace

const QString& AboutInfoColumn::websiteURL()
{
    // A function-local static is built at the first call and lives until the process ends, so the
    // returned reference stays valid for callers that keep it.
    static const QString url = AppInfoService::kWebsiteURL;
    return url;
}

const QString& AboutInfoColumn::mailURL()
{
    static const QString url = QStringLiteral("mailto:") + AppInfoService::kContactEmail;
    return url;
}

// The two-argument form of arg() replaces both places in one pass, so a percent sign in the
// version text is not taken for a placeholder.
QString AboutInfoColumn::versionText() { return QStringLiteral("%1 (%2)").arg(appShortVersion(), appBuildVersion()); }

AboutInfoColumn::AboutInfoColumn(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(0);
    // The row shows only the host of the address but is given the whole address as its target.
    website = new ContactLinkRow({}, QUrl(websiteURL()).host(), websiteURL(), this);
    website->setObjectName(QStringLiteral("website"));
    email = new ContactLinkRow({}, AppInfoService::kContactEmail, mailURL(), this);
    email->setObjectName(QStringLiteral("email"));
    auto* versionRow = new AboutVersionRow(this);
    version = versionRow;
    // Inside this class the bare name `update` means this row and hides QWidget::update().
    update = new AboutUpdateRow(this);
    column->addWidget(website);
    column->addWidget(new PreferenceDottedLine(this));
    column->addWidget(email);
    column->addWidget(new PreferenceDottedLine(this));
    column->addWidget(version);
    column->addWidget(new PreferenceDottedLine(this));
    column->addWidget(update);

    auto* texts = new SettingsRowTexts(*this);
    texts->text(kWebsiteTitle, [row = website](const QString& title) { row->setTitle(title); });
    texts->text(kEmailTitle, [row = email](const QString& title) { row->setTitle(title); });
    // The title is a plain field, so setting it repaints nothing by itself. The lambda holds the
    // AboutVersionRow pointer because the member `version` is only a QWidget and has no title.
    texts->text(kVersionTitle, [versionRow](const QString& title) {
        versionRow->title = title;
        versionRow->update();
    });
}

} // namespace velmor
