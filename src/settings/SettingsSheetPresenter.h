#pragma once
// How a settings card presents its sheets: window-modally over the window that holds the card. The
// default covers that window with a SettingsSheetLayer (a dimmed backdrop that takes every click
// and key, the sheet centred on it); a host that draws its own layers, such as the main window,
// may present them its own way by overriding present(). Main thread.

#include <functional>

class QWidget;

namespace velmor {

class SettingsSheetFrame;

class SettingsSheetPresenter {
public:
    virtual ~SettingsSheetPresenter() = default;

    // Shows `sheet` over the window holding `from`, taking the sheet over. Its dismiss action then
    // closes it (whatever the button), after which `closed` runs once.
    virtual void present(SettingsSheetFrame* sheet, QWidget& from, std::function<void()> closed);

    // The default presenter, shared by the cards that are given none (the settings page's own).
    static SettingsSheetPresenter& overWindow();
    // Makes `presenter` the default from now on (nullptr: the plain one again); answers the one
    // installed before. A tool that watches every sheet of the page installs its own.
    static SettingsSheetPresenter* installOverWindow(SettingsSheetPresenter* presenter);
};

} // namespace velmor
