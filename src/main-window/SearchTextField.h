#pragma once
#include <QLineEdit>

#include <functional>

namespace velmor {

// The app pickers' search field: a plain text field (no frame, clear background, 13 pt) drawn on
// the picker's rounded box, with the "搜索 App..." placeholder. It edits as a desktop text field
// does: typed and input-method text, Backspace and Delete, arrows, Home and End, select-all, undo;
// copy, cut and paste go through the system pasteboard, so what another app copied can be pasted
// and what is copied here reaches other apps. Every change of its text is reported at once. The
// main view hands it the keys its window receives; an input method's text comes as Qt's
// input-method events. Main thread.
class SearchTextField : public QLineEdit {
public:
    explicit SearchTextField(std::function<void(const QString&)> changed, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyAppearance();

    int appliedAppearance = -1;
};

} // namespace velmor
