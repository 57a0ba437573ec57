/*
 * A one-line edit that sends its copy, cut and paste keys to the system pasteboard and leaves the
 * other keys to QLineEdit. Text changes go to the callback given at construction, and the
 * placeholder is set again when the language changes. Colours are worked out in the constructor
 * and checked again at each paint, so the field needs no signal for a change of appearance.
 */
#include "main-window/SearchTextField.h"

#include "platform/screens/SystemFont.h"
#include "platform/system/Pasteboard.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QKeyEvent>

namespace velmor {

SearchTextField::SearchTextField(std::function<void(const QString&)> changed, QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFont(screens::systemFont(13, QFont::Normal));
    setTextMargins(0, 0, 0, 0);
    // Its menu would reach Qt's clipboard, past the system pasteboard.
    setContextMenuPolicy(Qt::NoContextMenu);
    setPlaceholderText(L(QStringLiteral("搜索 App...")));
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this,
            [this] { setPlaceholderText(L(QStringLiteral("搜索 App..."))); });
    // textChanged, unlike textEdited, also fires when code sets the text, so the callback hears of
    // those changes too.
    connect(this, &QLineEdit::textChanged, this, [changed = std::move(changed)](const QString& text) {
        if (changed) changed(text);
    });
    applyAppearance();
}

void SearchTextField::keyPressEvent(QKeyEvent* event)
{
    system::Pasteboard& pasteboard = system::pasteboard();
    if (event == QKeySequence::Copy || event == QKeySequence::Cut) {
        // Cut deletes the selection after the pasteboard has accepted it, so a failed write loses
        // no text. In a read-only field cut merely copies. The return below holds even with
        // nothing selected, which keeps QLineEdit's own clipboard handling out.
        if (hasSelectedText() && pasteboard.setString(selectedText()) && event == QKeySequence::Cut && !isReadOnly()) del();
        return;
    }
    if (event == QKeySequence::Paste) {
        if (const std::optional<QString> text = pasteboard.string(); text && !isReadOnly()) {
            // One line: a pasted line break would end the search text nobody can see.
            QString line = *text;
            // Each break character becomes its own space, so a CR LF pair leaves two.
            line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            insert(line);
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchTextField::applyAppearance()
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    // This runs inside paintEvent(), and setting a palette asks for another paint. Stopping here
    // when the appearance is the same keeps that from repeating endlessly.
    if (int(appearance) == appliedAppearance) return;
    appliedAppearance = int(appearance);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, DynamicColor::label().resolved(appearance));
    colours.setColor(QPalette::PlaceholderText, DynamicColor::secondaryLabel().resolved(appearance));
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, withOpacity(DynamicColor::systemBlue().resolved(appearance), 0.35));
    colours.setColor(QPalette::HighlightedText, DynamicColor::label().resolved(appearance));
    setPalette(colours);
}

void SearchTextField::paintEvent(QPaintEvent* event)
{
    // The appearance can change while the field is shown; its colours follow at the next paint.
    applyAppearance();
    QLineEdit::paintEvent(event);
}

} // namespace velmor
