#pragma once
// Velmor's own icon, drawn at build from resources/icons/velmor.svg and embedded: the icon of our
// windows (task bars, window lists), of the About card and of our own row among the ignored apps;
// and its one-colour glyph (resources/icons/velmor-symbolic.svg) for the status bar. Pictures on
// any thread; the icon on main.

#include <QIcon>
#include <QImage>

namespace velmor::workspace::own {

// Every size a window carries, 16 to 128 pixels.
QIcon applicationIcon();
// The icon `pixels` wide, premultiplied: the nearest size drawn at build, shrunk when it is larger.
QImage applicationIconImage(int pixels);
// The one-colour glyph `pixels` wide: black, its coverage in the alpha.
QImage statusBarGlyph(int pixels);

} // namespace velmor::workspace::own
