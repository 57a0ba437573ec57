#include "settings/SettingsCardList.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace velmor {

SettingsCardList::SettingsCardList(int height, QWidget* parent) : QScrollArea(parent)
{
    setFixedHeight(height);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    viewport()->setPalette(clear);
    viewport()->setAutoFillBackground(false);
    holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    empty = new PictureLabel(holder);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setFixedHeight(height);
    appFont(*empty, 11, QFont::Normal);
    stack->addWidget(empty);
    stack->addStretch(1);
    setWidget(holder);
    new AppearanceObserver(*this, [this] {
        QPalette text = empty->palette();
        text.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
        empty->setPalette(text);
    });
}

void SettingsCardList::setRows(const std::vector<QWidget*>& listed)
{
    // Showing a widget lays out its parent's layout at once; with thousands of rows that is a layout
    // of every row before it per row. The stack is laid out once, at the end.
    stack->setEnabled(false);
    const std::unordered_set<QWidget*> stays(listed.begin(), listed.end());
    // The empty text stays first; everything after it is taken out and put back as listed.
    std::vector<QWidget*> spareLines;
    while (QLayoutItem* item = stack->takeAt(1)) {
        QWidget* view = item->widget();
        delete item;
        if (!view) continue;
        if (dynamic_cast<PreferenceDottedLine*>(view)) {
            spareLines.push_back(view);
        } else if (!stays.count(view)) {
            view->hide();
            view->deleteLater();
        }
    }
    rows = 0;
    lines = 0;
    for (QWidget* row : listed) {
        if (rows > 0) {
            QWidget* line = nullptr;
            if (!spareLines.empty()) {
                line = spareLines.back();
                spareLines.pop_back();
            } else {
                line = new PreferenceDottedLine(holder);
            }
            stack->addWidget(line);
            line->show();
            ++lines;
        }
        if (row->parentWidget() != holder) row->setParent(holder);
        stack->addWidget(row);
        row->show(); // at once, not on the layout's next turn
        ++rows;
    }
    for (QWidget* unused : spareLines) {
        unused->hide();
        unused->deleteLater();
    }
    stack->addStretch(1);
    empty->setVisible(rows == 0);
    stack->setEnabled(true);
    stack->activate();
}

} // namespace velmor
