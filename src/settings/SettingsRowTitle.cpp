#include "settings/SettingsRowTitle.h"

#include "settings/SettingsHelpButton.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>

#include <cmath>

namespace velmor {

namespace {

// A title on one line while there is room for it, wrapped onto more lines only when the row leaves
// it less (the plain label's wrapping guesses a narrower width even when the line would fit). The
// line is measured as it is laid out when drawn: the font's advance of the text comes out up to a
// point short of that (joined Arabic letters, some accented Latin), and a label that much too
// narrow wraps its last word.
class RowTitleLabel : public PictureLabel {
public:
    RowTitleLabel(const QString& text, QWidget* parent) : PictureLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override
    {
        QTextLayout layout(text(), font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6); // one line, however long
        const double width = line.naturalTextWidth();
        layout.endLayout();
        return QSize(int(std::ceil(width)), QFontMetrics(font()).height());
    }
};

} // namespace

SettingsRowTitle::SettingsRowTitle(const QString& title, const QString& help, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSpacing);
    label = new RowTitleLabel(title, this);
    appFont(*label, kTitlePoints, QFont::Normal);
    label->setAttribute(Qt::WA_TranslucentBackground);
    button = new SettingsHelpButton(help, this);
    stack->addWidget(label, 0, Qt::AlignVCenter);
    stack->addWidget(button, 0, Qt::AlignVCenter);
    new AppearanceObserver(*this, [this] { followAppearance(); });
    followAppearance();
}

void SettingsRowTitle::setTexts(const QString& title, const QString& help)
{
    label->setText(title);
    button->setHelpText(help);
}

QString SettingsRowTitle::title() const { return label->text(); }

void SettingsRowTitle::followAppearance()
{
    QPalette palette = label->palette();
    const QColor text = DynamicColor::label().resolved(effectiveAppearance(*this));
    palette.setColor(QPalette::WindowText, text);
    // A disabled row's title is dimmed with its control.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(text, 0.4));
    label->setPalette(palette);
}

} // namespace velmor
