#pragma once
// `snapshot kit=NAME path=FILE [size=W,H] [scale=1|2] [appearance=light|dark] [theme=…] [OPTION=…]`:
// the interface kit's views, each rendered alone. Every view registers its name, its own options and
// flag words, and how to build it; the runner does the rest the same way for all of them:
// - `theme=` is stored under "switcher.panelBackground" for the picture (as the script's own write,
//   so no call line) and the stored value is put back afterwards;
// - `appearance=` forces that appearance on the view, as a window does; without it the view draws
//   in the system's appearance;
// - `size=` lays the view out at W×H points; without it at its ideal size (its size hint), or at
//   320×200 for a view that only fills what it is given;
// - `scale=` is the picture's pixels per point (default 1).

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace velmor::scenario {

class ScenarioContext;
class ScriptLine;

struct KitView {
    QStringList keys;  // options besides the common ones
    QStringList words; // flag words
    // The view to render; throws ScriptError for a bad option.
    std::function<std::unique_ptr<QWidget>(ScenarioContext&, const ScriptLine&)> make;
};

void registerKitView(const QString& name, KitView view);

struct KitViewRegistrar {
    KitViewRegistrar(const QString& name, KitView view) { registerKitView(name, std::move(view)); }
};

} // namespace velmor::scenario
