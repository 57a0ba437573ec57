#pragma once
// One clickable row of the about card: its title in 13 pt, a flexible space of at least 12 pt, the
// address as shown in 11-pt secondary text cut to one line, and an "arrow.up.forward" in 10-pt
// semibold tertiary; 12 pt above and below. Its whole rectangle, the empty middle included, is the
// button: a click opens the address through the workspace (a web address in the default browser, a
// mail address in the mail client). When the desktop opens nothing (no program takes the address),
// the row says so where the address stood, as the about card's other rows show a failure, until a
// later click opens it. No hover effect. Main thread.

#include <QAbstractButton>
#include <QString>

class QPainter;

namespace velmor {

class ContactLinkRow : public QAbstractButton {
public:
    ContactLinkRow(const QString& title, const QString& value, const QString& url, QWidget* parent = nullptr);

    static constexpr int kVerticalPadding = 12;
    static constexpr int kSpacing = 10;
    static constexpr int kMinimumSpacing = 12;
    // What a row shows in place of its value after its address failed to open.
    static inline const QString kOpenFailed = QStringLiteral("打开失败，点击重试");

    const QString& title() const { return titleText; }
    void setTitle(const QString& title);
    const QString& value() const { return valueText; }
    const QString& url() const { return address; }

    // The row's action.
    void open();
    // Whether the last click opened nothing.
    bool openFailed() const { return failed; }

    // A row's texts as the about card lays them out: the title at the leading edge, the value (cut
    // to fit with the ellipsis) before the trailing `accessory` width, with `spacing` between the
    // parts. The version row draws itself the same way, without the arrow.
    static void paintTexts(QPainter& painter, const QWidget& row, const QString& title, const QString& value,
                           double accessoryWidth, double spacing);
    // The height of such a row.
    static int rowHeight();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, rowHeight()); }
    // The value as drawn now (cut with an ellipsis when the row is too narrow), or the failure text.
    QString shownValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleText;
    QString valueText;
    QString address;
    bool failed = false;
};

} // namespace velmor
