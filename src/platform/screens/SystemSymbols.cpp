#include "platform/screens/SystemSymbols.h"

#include "platform/screens/SystemFont.h"

#include <QStringList>

namespace velmor::screens::SystemSymbols {

namespace {

struct Entry {
    const char16_t* name;
    char16_t glyph; // the icon font's code point
};

// Symbols the settings and the panels name, with the closest icon of the font.
constexpr Entry kTable[] = {
    {u"gearshape", 0xF493},                  // settings
    {u"gearshape.fill", 0xF493},             // settings
    {u"paintpalette", 0xF3D8},               // palette
    {u"paintpalette.fill", 0xF3D8},          // palette
    {u"paintbrush.fill", 0xF0E3},            // brush
    {u"keyboard", 0xF30C},                   // keyboard
    {u"keyboard.fill", 0xF30C},              // keyboard
    {u"command", 0xF633},                    // apple-keyboard-command
    {u"display", 0xF379},                    // monitor
    {u"display.2", 0xF37A},                  // monitor-multiple
    {u"macwindow", 0xF614},                  // application
    {u"square.grid.2x2", 0xF570},            // view-grid
    {u"square.grid.2x2.fill", 0xF570},       // view-grid
    {u"rectangle.3.group", 0xF56E},          // view-dashboard
    {u"square.stack.3d.up.fill", 0xF328},    // layers
    {u"photo", 0xF2E9},                      // image
    {u"photo.fill", 0xF2E9},                 // image
    {u"photo.on.rectangle.angled", 0xF2EA},  // image-album
    {u"trash", 0xF1C0},                      // delete
    {u"eye", 0xF208},                        // eye
    {u"eye.fill", 0xF208},                   // eye
    {u"eye.slash", 0xF209},                  // eye-off
    {u"eye.slash.fill", 0xF209},             // eye-off
    {u"bolt.fill", 0xF241},                  // flash
    {u"sparkles", 0xF068},                   // auto-fix
    {u"wand.and.stars", 0xF068},             // auto-fix
    {u"globe", 0xF5CA},                      // translate
    {u"character.bubble", 0xF5CA},           // translate
    {u"bell", 0xF09C},                       // bell-outline
    {u"bell.fill", 0xF09A},                  // bell
    {u"info.circle", 0xF2FD},                // information-outline
    {u"info.circle.fill", 0xF2FC},           // information
    {u"magnifyingglass", 0xF349},            // magnify
    {u"lock.fill", 0xF33E},                  // lock
    {u"lock.shield", 0xF33E},                // lock
    {u"lock.shield.fill", 0xF498},           // shield
    {u"globe.fill", 0xF1E7},                 // earth
    {u"wrench.and.screwdriver.fill", 0xF5B7}, // wrench
    {u"minus.circle.fill", 0xF376},          // minus-circle
    {u"power", 0xF425},                      // power
    {u"clock", 0xF150},                      // clock
    {u"timer", 0xF150},                      // clock
    {u"hand.raised.fill", 0xF0AD},           // block-helper
    {u"nosign", 0xF0AD},                     // block-helper
    {u"xmark", 0xF156},                      // close
    {u"xmark.circle.fill", 0xF159},          // close-circle
    {u"doc.on.doc.fill", 0xF18F},            // content-copy
    {u"exclamationmark.circle.fill", 0xF028}, // alert-circle
    {u"heart.fill", 0xF2D1},                 // heart
    {u"star.fill", 0xF4CE},                  // star
    {u"person.2.fill", 0xF00E},              // account-multiple
    {u"arrow.up.left.and.arrow.down.right", 0xF293}, // fullscreen
    {u"arrow.down.right.and.arrow.up.left", 0xF294}, // fullscreen-exit
    {u"arrow.triangle.2.circlepath", 0xF4E6},        // sync
    {u"arrow.clockwise", 0xF450},                    // refresh
    {u"restart.circle", 0xF459},                     // replay
    {u"film", 0xF22F},                               // film
    {u"play.fill", 0xF40A},                          // play
    {u"link", 0xF337},                               // link
    {u"filter", 0xF232},                             // filter
    {u"checkmark.circle.fill", 0xF5E0},              // check-circle
    {u"exclamationmark.triangle.fill", 0xF026},      // alert
    {u"app", 0xF131},                                // checkbox-blank-outline: a rounded square
    {u"app.fill", 0xF12E},                           // checkbox-blank: a filled rounded square
    {u"circle", 0xF130},                             // checkbox-blank-circle-outline
    {u"plus", 0xF415},                               // plus
    {u"dot.radiowaves.left.and.right", 0xF002},      // access-point
    {u"qrcode", 0xF432},                             // qrcode
    {u"arrow.up.forward", 0xF05C},                   // arrow-top-right
    {u"wifi.exclamationmark", 0xF5AA},               // wifi-off
    {u"tray.full", 0xF2FB},                          // inbox
    {u"doc.on.clipboard", 0xF192},                   // content-paste
    {u"pencil", 0xF3EB},                             // pencil
    {u"rectangle.stack.badge.minus", 0xF329},        // layers-off
    {u"textformat.size", 0xF27F},                    // format-size
    {u"rectangle.on.rectangle.circle.fill", 0xF136}, // checkbox-multiple-blank: two filled squares, one over the other
    {u"square.grid.3x3.fill", 0xF03B},               // apps: three by three filled squares
};

} // namespace

std::optional<QChar> glyph(const QString& name)
{
    for (const Entry& e : kTable)
        if (name == QStringView(e.name)) return QChar(e.glyph);
    return std::nullopt;
}

QFont font(double points, QFont::Weight weight)
{
    return fontOfPoints({QStringLiteral("Material Design Icons")}, points, weight);
}

} // namespace velmor::screens::SystemSymbols
