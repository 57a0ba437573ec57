/*
 * Checks how SwitcherSettings turns stored defaults into typed results, mainly by means of two
 * tables. getters() maps a name to a call whose result the show overloads render as text, and
 * cases() pairs such a name with a defaults key, a stored value or none, and the expected text.
 * One test makes sure that every name in getters() has a row with its key absent, and another
 * plays the rows one by one through the defaults store. Two further tests cover what a single-key
 * row cannot: reading without caching or writing, and the hot key whose two halves are judged
 * together. The store is shared by the rows, so each row clears its key before and after use.
 */
#include "services/SwitcherSettings.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"

#include <QStringList>

#include <functional>
#include <limits>
#include <map>

namespace velmor {
namespace {

using platform::Value;

// Overload resolution picks the rendering from the getter's return type. A getter returning const
// char* would land here, because pointer to bool is a standard conversion while QString needs a
// user-defined one, and its text would print as true.
QString show(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString show(int i) { return QString::number(i); }
// QString::number uses six significant digits by default, so 1e9 prints as 1e+09 and a rounding
// result such as 0.30000000000000004 prints as 0.3. The expected texts for offsets and opacity are
// written in that form.
QString show(double d) { return QString::number(d); }
// The quotes keep text apart from the other kinds: a stored 3 read by screenshotQuality is
// expected as "3" with quotes, whereas a count of 3 would print bare. They also separate the text
// "none" from an empty optional.
QString show(const QString& s) { return QStringLiteral("\"%1\"").arg(s); }
// Handles optional results by handing the content to the overload for its type. Those overloads
// have to be declared above this template: for int, double or QString, argument-dependent lookup
// does not search this namespace when the template is instantiated, so one declared further down
// would not be considered.
template <class T>
QString show(const std::optional<T>& v)
{
    // An empty optional prints as a bare none, so titleColor without a stored value gives none,
    // while a stored #FF8800 gives the same text in quotes.
    return v ? show(*v) : QStringLiteral("none");
}
// A non-template function wins over the template when both match exactly, so optional key codes
// come here. Key code 0 prints as 0 and only an empty optional prints as none, which keeps the A
// key distinct from a cleared hot key.
QString show(const std::optional<uint16_t>& v) { return v ? QString::number(*v) : QStringLiteral("none"); }

// Every getter, by name, rendered as text so one table covers them all.
const std::map<QString, std::function<QString()>>& getters()
{
    // Built once, on the first call, and returned by reference afterwards. The lambdas capture
    // nothing and read a setting only when they are invoked, so one table serves any sequence of
    // stored values. Modifiers are rendered in base 16 to make the single bits readable in the
    // expected texts. A getter that takes an argument gets one entry per argument, with the
    // argument in parentheses as part of the name; rows in cases() must repeat that name exactly.
    static const std::map<QString, std::function<QString()>> table = {
        {"allAppsHotkeyKeyCode", [] { return show(SwitcherSettings::allAppsHotkeyKeyCode()); }},
        {"allAppsHotkeyModifiers",
         [] { return QStringLiteral("0x%1").arg(SwitcherSettings::allAppsHotkeyModifiers(), 0, 16); }},
        {"batchActionIncludesSelected", [] { return show(SwitcherSettings::batchActionIncludesSelected()); }},
        {"titleMode", [] { return show(SwitcherSettings::titleMode()); }},
        {"windowScope", [] { return show(SwitcherSettings::windowScope()); }},
        {"focusMode", [] { return show(SwitcherSettings::focusMode()); }},
        {"focusModeAction", [] { return show(SwitcherSettings::focusModeAction()); }},
        {"autoConfirmOnRelease", [] { return show(SwitcherSettings::autoConfirmOnRelease()); }},
        {"singleWindowPanel", [] { return show(SwitcherSettings::singleWindowPanel()); }},
        {"windowIcons", [] { return show(SwitcherSettings::windowIcons()); }},
        {"windowExclusionEnabled", [] { return show(SwitcherSettings::windowExclusionEnabled()); }},
        {"idleThumbnailCaptureLimit", [] { return show(SwitcherSettings::idleThumbnailCaptureLimit()); }},
        {"thumbnailCacheToDisk", [] { return show(SwitcherSettings::thumbnailCacheToDisk()); }},
        {"screenshotQuality", [] { return show(SwitcherSettings::screenshotQuality()); }},
        {"thumbnailRefresh", [] { return show(SwitcherSettings::thumbnailRefresh()); }},
        {"thumbnailRefreshFrames", [] { return show(SwitcherSettings::thumbnailRefreshFrames()); }},
        {"thumbnailCacheLimit", [] { return show(SwitcherSettings::thumbnailCacheLimit()); }},
        {"thumbnailRefreshSensitivity", [] { return show(SwitcherSettings::thumbnailRefreshSensitivity()); }},
        {"startupThumbnailPrewarm", [] { return show(SwitcherSettings::startupThumbnailPrewarm()); }},
        {"selectedThumbnailFrameRate(none)",
         [] { return show(SwitcherSettings::selectedThumbnailFrameRate(std::nullopt)); }},
        {"selectedThumbnailFrameRate(120Hz)",
         [] {
             // Only the refresh rate is set here, the other members keep their defaults. With
             // "display" stored, this entry is expected to give 120, and with "30" stored it gives
             // 30, so the screen matters only for the "display" choice.
             screens::Screen screen;
             screen.maximumFramesPerSecond = 120;
             return show(SwitcherSettings::selectedThumbnailFrameRate(screen));
         }},
        {"selectedThumbnailFrameRate(0Hz)",
         [] {
             // A screen may report 0 as its rate. With "display" stored the expected result is
             // then 1 rather than 0, and not the 60 that is expected when there is no screen at
             // all.
             screens::Screen screen;
             screen.maximumFramesPerSecond = 0;
             return show(SwitcherSettings::selectedThumbnailFrameRate(screen));
         }},
        {"imageFit", [] { return show(SwitcherSettings::imageFit()); }},
        {"glassPanelEnabled", [] { return show(SwitcherSettings::glassPanelEnabled()); }},
        {"glassHighTransparency", [] { return show(SwitcherSettings::glassHighTransparency()); }},
        {"offsetX", [] { return show(SwitcherSettings::offsetX()); }},
        {"offsetY", [] { return show(SwitcherSettings::offsetY()); }},
        {"verticalPosition", [] { return show(SwitcherSettings::verticalPosition()); }},
        {"panelBackground", [] { return show(SwitcherSettings::panelBackground()); }},
        {"pageAnimation", [] { return show(SwitcherSettings::pageAnimation()); }},
        {"panelAnimationSpeed", [] { return show(SwitcherSettings::panelAnimationSpeed()); }},
        {"floatTitleGlass", [] { return show(SwitcherSettings::floatTitleGlass()); }},
        {"floatTitleGlassHighTransparency", [] { return show(SwitcherSettings::floatTitleGlassHighTransparency()); }},
        {"floatTitleOpacity", [] { return show(SwitcherSettings::floatTitleOpacity()); }},
        {"titleStyle", [] { return show(SwitcherSettings::titleStyle()); }},
        {"titleSize", [] { return show(SwitcherSettings::titleSize()); }},
        {"titleScrollSpeed", [] { return show(SwitcherSettings::titleScrollSpeed()); }},
        {"titleColor", [] { return show(SwitcherSettings::titleColor()); }},
        {"selectionColor", [] { return show(SwitcherSettings::selectionColor()); }},
        {"closeEffect", [] { return show(SwitcherSettings::closeEffect()); }},
        {"closeDirection", [] { return show(SwitcherSettings::closeDirection()); }},
        {"closeAnimationSpeed", [] { return show(SwitcherSettings::closeAnimationSpeed()); }},
        {"splitLayoutPosition", [] { return show(SwitcherSettings::splitLayoutPosition()); }},
        {"splitLayoutStyle", [] { return show(SwitcherSettings::splitLayoutStyle()); }},
        {"splitLayoutIsRadial", [] { return show(SwitcherSettings::splitLayoutIsRadial()); }},
        {"splitQuickKeyEnabled", [] { return show(SwitcherSettings::splitQuickKeyEnabled()); }},
    };
    return table;
}

// One row of the conversion table: put one value under one key, or leave the key absent, call one
// getter and compare the text. The rows are written as aggregates, so the order of the fields is
// part of the format.
struct Case {
    // Has to equal a name in getters(), including any suffix in parentheses; an unknown name ends
    // the conversion test at that row.
    QString getter;
    // Usually one key belongs to one getter, but splitLayoutStyle and splitLayoutIsRadial read the
    // same key, so the name cannot be derived from the key or the other way round.
    QString key;
    std::optional<Value> stored; // none: the key is absent
    // Exactly what show prints for the result: text in quotes, numbers and flags bare, none for an
    // empty optional, and modifiers as lower-case hex with 0x in front.
    QString expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the same
// namespace as Case. Without it a failing row would be traced as raw bytes instead of its getter,
// key and stored value.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.getter.toStdString() << " with " << c.key.toStdString() << " = "
        << (c.stored ? c.stored->debugString().toStdString() : "absent");
}

// Builds the rows anew on each call and returns them by value. Their order carries no meaning for
// the tests, since no row relies on what an earlier one stored; the grouping follows the kind of
// conversion. A new getter needs at least one row with std::nullopt, which pins its default.
std::vector<Case> cases()
{
    const Value none;
    // A byte array is a kind of its own, neither text nor number, even though its content looks
    // like a digit. windowScope therefore has to give its default "all" and not "1".
    const Value data(QByteArray("1"));
    // A mistyped value reads as the default, so the clearest rows expect something that the wrong
    // conversion would not give: focusMode with 2 stays false and windowIcons with 0.5 stays true.
    // In the count rows, some listed texts map to another number: thumbnailCacheLimit turns "16"
    // into 15, while the unlisted "20" falls back to 30. Opacity is expected in tenths between 0.1
    // and 1: 0.25 becomes 0.3, 0.04 would round to 0 and is raised to 0.1, and 7 is lowered to 1.
    // Each hot key row stores one half only, which shows that an absent half does not spoil the
    // other.
    return {
        // All-apps hot key: Command-Tab by default; negative clears it; 0 is the A key.
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", std::nullopt, "48"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(49), "49"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(0), "0"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(-1), "none"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(65535), "65535"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(50.0), "50"},
        // Not a whole key code: the pair reads as ⌘Tab.
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(65536), "48"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value("50"), "48"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value("tab"), "48"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(12.9), "48"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(std::numeric_limits<double>::quiet_NaN()), "48"},
        {"allAppsHotkeyKeyCode", "switcher.allAppsHotkey.keyCode", Value(true), "48"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", std::nullopt, "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(0x180000 | 0x100), "0x180000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(0x40000), "0x40000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(0x20000 | 0x80000), "0xa0000"},
        // Without command, option or control, or not a whole 32-bit mask: command.
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(0), "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(0x10000 | 0x20000), "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(-1), "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(int64_t(1) << 40 | 0x80000), "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value("524288"), "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(true), "0x100000"},
        {"allAppsHotkeyModifiers", "switcher.allAppsHotkey.modifiers", Value(std::numeric_limits<double>::quiet_NaN()), "0x100000"},

        // Flags: a bool or a number exactly 0 or 1; text, other numbers and data read as the default.
        {"batchActionIncludesSelected", "switcher.batchActionIncludesSelected", std::nullopt, "true"},
        {"batchActionIncludesSelected", "switcher.batchActionIncludesSelected", Value(false), "false"},
        {"batchActionIncludesSelected", "switcher.batchActionIncludesSelected", Value("NO"), "true"},
        {"focusMode", "switcher.focusMode", std::nullopt, "false"},
        {"focusMode", "switcher.focusMode", Value(true), "true"},
        {"focusMode", "switcher.focusMode", Value(1), "true"},
        {"focusMode", "switcher.focusMode", Value(2), "false"},
        {"focusMode", "switcher.focusMode", Value("YES"), "false"},
        {"autoConfirmOnRelease", "switcher.autoConfirmOnRelease", std::nullopt, "true"},
        {"autoConfirmOnRelease", "switcher.autoConfirmOnRelease", Value(0), "false"},
        {"autoConfirmOnRelease", "switcher.autoConfirmOnRelease", data, "true"},
        {"singleWindowPanel", "switcher.singleWindowPanel", std::nullopt, "true"},
        {"singleWindowPanel", "switcher.singleWindowPanel", Value(false), "false"},
        {"singleWindowPanel", "switcher.singleWindowPanel", Value("false"), "true"},
        {"windowIcons", "switcher.windowIcons", std::nullopt, "true"},
        {"windowIcons", "switcher.windowIcons", Value(false), "false"},
        {"windowIcons", "switcher.windowIcons", Value(0.5), "true"},
        {"windowExclusionEnabled", "switcher.windowExclusion.enabled", std::nullopt, "false"},
        {"windowExclusionEnabled", "switcher.windowExclusion.enabled", Value(true), "true"},
        {"windowExclusionEnabled", "switcher.windowExclusion.enabled", Value("on"), "false"},
        {"thumbnailCacheToDisk", "switcher.thumbnailCacheToDisk", std::nullopt, "true"},
        {"thumbnailCacheToDisk", "switcher.thumbnailCacheToDisk", Value(false), "false"},
        {"thumbnailCacheToDisk", "switcher.thumbnailCacheToDisk", Value("0"), "true"},
        {"startupThumbnailPrewarm", "switcher.startupThumbnailPrewarm", std::nullopt, "true"},
        {"startupThumbnailPrewarm", "switcher.startupThumbnailPrewarm", Value(false), "false"},
        {"startupThumbnailPrewarm", "switcher.startupThumbnailPrewarm", Value(platform::ValueArray{}), "true"},
        {"glassPanelEnabled", "switcher.glassPanelEnabled", std::nullopt, "true"},
        {"glassPanelEnabled", "switcher.glassPanelEnabled", Value(false), "false"},
        {"glassPanelEnabled", "switcher.glassPanelEnabled", Value("no"), "true"},
        {"glassHighTransparency", "switcher.glassHighTransparency", std::nullopt, "false"},
        {"glassHighTransparency", "switcher.glassHighTransparency", Value(true), "true"},
        {"glassHighTransparency", "switcher.glassHighTransparency", Value("true"), "false"},
        {"floatTitleGlass", "switcher.floatTitleGlass", std::nullopt, "true"},
        {"floatTitleGlass", "switcher.floatTitleGlass", Value(false), "false"},
        {"floatTitleGlass", "switcher.floatTitleGlass", Value(-1), "true"},
        {"floatTitleGlassHighTransparency", "switcher.floatTitleGlassHighTransparency", std::nullopt, "true"},
        {"floatTitleGlassHighTransparency", "switcher.floatTitleGlassHighTransparency", Value(false), "false"},
        {"floatTitleGlassHighTransparency", "switcher.floatTitleGlassHighTransparency", Value("x"), "true"},
        {"splitQuickKeyEnabled", "switcherSplitQuickKey.enabled", std::nullopt, "false"},
        {"splitQuickKeyEnabled", "switcherSplitQuickKey.enabled", Value(true), "true"},
        {"splitQuickKeyEnabled", "switcherSplitQuickKey.enabled", Value("true"), "false"},

        // Texts: a string or a stored number's text; other kinds are the default; exact comparison.
        {"titleMode", "switcher.titleMode", std::nullopt, "\"full\""},
        {"titleMode", "switcher.titleMode", Value("truncated"), "\"truncated\""},
        {"titleMode", "switcher.titleMode", Value(true), "\"full\""},
        {"windowScope", "switcher.windowScope", std::nullopt, "\"all\""},
        {"windowScope", "switcher.windowScope", Value("current"), "\"current\""},
        {"windowScope", "switcher.windowScope", data, "\"all\""},
        {"focusModeAction", "switcher.focusModeAction", std::nullopt, "\"hide\""},
        {"focusModeAction", "switcher.focusModeAction", Value("minimize"), "\"minimize\""},
        {"screenshotQuality", "screenshotQuality", std::nullopt, "\"中\""},
        {"screenshotQuality", "screenshotQuality", Value("高"), "\"高\""},
        {"screenshotQuality", "screenshotQuality", Value(3), "\"3\""},
        {"thumbnailRefresh", "switcher.thumbnailRefresh", std::nullopt, "\"all\""},
        {"thumbnailRefresh", "switcher.thumbnailRefresh", Value("selected"), "\"selected\""},
        {"thumbnailRefreshSensitivity", "switcher.thumbnailRefreshSensitivity", std::nullopt, "\"high\""},
        {"thumbnailRefreshSensitivity", "switcher.thumbnailRefreshSensitivity", Value("original"), "\"original\""},
        {"imageFit", "switcher.imageFit", std::nullopt, "\"fill\""},
        {"imageFit", "switcher.imageFit", Value("scale-down"), "\"scale-down\""},
        {"verticalPosition", "switcher.verticalPosition", std::nullopt, "\"center\""},
        {"verticalPosition", "switcher.verticalPosition", Value("top"), "\"top\""},
        {"panelBackground", "switcher.panelBackground", std::nullopt, "\"sunset\""},
        {"panelBackground", "switcher.panelBackground", Value("aurora"), "\"aurora\""},
        {"pageAnimation", "switcher.pageAnimation", std::nullopt, "\"horizontal\""},
        {"pageAnimation", "switcher.pageAnimation", Value("fade"), "\"fade\""},
        {"panelAnimationSpeed", "switcher.panelAnimationSpeed", std::nullopt, "\"normal\""},
        {"panelAnimationSpeed", "switcher.panelAnimationSpeed", Value("fast"), "\"fast\""},
        {"titleStyle", "switcher.titleStyle", std::nullopt, "\"scroll\""},
        {"titleStyle", "switcher.titleStyle", Value("float"), "\"float\""},
        {"titleSize", "switcher.titleSize", std::nullopt, "\"medium\""},
        {"titleSize", "switcher.titleSize", Value("large"), "\"large\""},
        {"titleScrollSpeed", "switcher.titleScrollSpeed", std::nullopt, "\"slow\""},
        {"titleScrollSpeed", "switcher.titleScrollSpeed", Value("fast"), "\"fast\""},
        {"titleColor", "switcher.titleColor", std::nullopt, "none"},
        {"titleColor", "switcher.titleColor", Value("#FF8800"), "\"#FF8800\""},
        {"titleColor", "switcher.titleColor", Value(false), "none"},
        {"selectionColor", "switcher.selectionColor", std::nullopt, "none"},
        {"selectionColor", "switcher.selectionColor", Value("11223344"), "\"11223344\""},
        {"closeEffect", "switcher.closeEffect", std::nullopt, "\"particles\""},
        {"closeEffect", "switcher.closeEffect", Value("wipe"), "\"wipe\""},
        {"closeDirection", "switcher.closeDirection", std::nullopt, "\"left\""},
        {"closeDirection", "switcher.closeDirection", Value("topLeft"), "\"topLeft\""},
        {"closeAnimationSpeed", "switcher.closeAnimationSpeed", std::nullopt, "\"normal\""},
        {"closeAnimationSpeed", "switcher.closeAnimationSpeed", Value("slow"), "\"slow\""},
        {"splitLayoutStyle", "switcher.splitLayoutStyle", std::nullopt, "\"classic\""},
        {"splitLayoutStyle", "switcher.splitLayoutStyle", Value("radial"), "\"radial\""},

        // Texts with a fallback for unknown values.
        {"splitLayoutPosition", "switcher.splitLayoutPosition", std::nullopt, "\"center\""},
        {"splitLayoutPosition", "switcher.splitLayoutPosition", Value("top"), "\"top\""},
        {"splitLayoutPosition", "switcher.splitLayoutPosition", Value("bottom"), "\"bottom\""},
        {"splitLayoutPosition", "switcher.splitLayoutPosition", Value("left"), "\"center\""},
        {"splitLayoutPosition", "switcher.splitLayoutPosition", Value(""), "\"center\""},
        {"splitLayoutPosition", "switcher.splitLayoutPosition", Value("Top"), "\"center\""},
        {"splitLayoutIsRadial", "switcher.splitLayoutStyle", std::nullopt, "false"},
        {"splitLayoutIsRadial", "switcher.splitLayoutStyle", Value("radial"), "true"},
        {"splitLayoutIsRadial", "switcher.splitLayoutStyle", Value("Radial"), "false"},
        {"splitLayoutIsRadial", "switcher.splitLayoutStyle", Value("classic"), "false"},

        // Texts to counts: the first listed value equal to the text decides; nothing else is parsed.
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", std::nullopt, "15"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("0"), "0"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("4"), "4"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("8"), "8"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("16"), "15"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("32"), "15"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("all"), "none"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value("ALL"), "15"},
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value(8), "8"}, // a number's text
        {"idleThumbnailCaptureLimit", "switcher.idleThumbnailCaptureLimit", Value(true), "15"},
        {"thumbnailRefreshFrames", "switcher.thumbnailRefreshFrames", std::nullopt, "30"},
        {"thumbnailRefreshFrames", "switcher.thumbnailRefreshFrames", Value("60"), "60"},
        {"thumbnailRefreshFrames", "switcher.thumbnailRefreshFrames", Value("15"), "15"},
        {"thumbnailRefreshFrames", "switcher.thumbnailRefreshFrames", Value("1"), "15"},
        {"thumbnailRefreshFrames", "switcher.thumbnailRefreshFrames", Value("120"), "30"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", std::nullopt, "30"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", Value("0"), "0"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", Value("16"), "15"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", Value("45"), "45"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", Value("60"), "60"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", Value("20"), "30"},
        {"thumbnailCacheLimit", "switcher.thumbnailCacheLimit", Value(" 15"), "30"},

        // The selected card's frame rate, without a screen, on a 120 Hz screen and on one reporting 0.
        {"selectedThumbnailFrameRate(none)", "switcher.selectedThumbnailFrameRate", std::nullopt, "none"},
        {"selectedThumbnailFrameRate(none)", "switcher.selectedThumbnailFrameRate", Value("general"), "none"},
        {"selectedThumbnailFrameRate(none)", "switcher.selectedThumbnailFrameRate", Value("30"), "30"},
        {"selectedThumbnailFrameRate(none)", "switcher.selectedThumbnailFrameRate", Value("60"), "60"},
        {"selectedThumbnailFrameRate(none)", "switcher.selectedThumbnailFrameRate", Value("display"), "60"},
        {"selectedThumbnailFrameRate(none)", "switcher.selectedThumbnailFrameRate", Value("Display"), "none"},
        {"selectedThumbnailFrameRate(120Hz)", "switcher.selectedThumbnailFrameRate", std::nullopt, "none"},
        {"selectedThumbnailFrameRate(120Hz)", "switcher.selectedThumbnailFrameRate", Value("display"), "120"},
        {"selectedThumbnailFrameRate(120Hz)", "switcher.selectedThumbnailFrameRate", Value("30"), "30"},
        {"selectedThumbnailFrameRate(0Hz)", "switcher.selectedThumbnailFrameRate", std::nullopt, "none"},
        {"selectedThumbnailFrameRate(0Hz)", "switcher.selectedThumbnailFrameRate", Value("display"), "1"},

        // Numbers: an integer or double as stored; anything else is the default.
        {"offsetX", "switcher.offsetX", std::nullopt, "0"},
        {"offsetX", "switcher.offsetX", Value(-12.5), "-12.5"},
        {"offsetX", "switcher.offsetX", Value(40), "40"},
        {"offsetX", "switcher.offsetX", Value("40"), "0"},
        {"offsetY", "switcher.offsetY", std::nullopt, "0"},
        {"offsetY", "switcher.offsetY", Value(7.25), "7.25"},
        {"offsetY", "switcher.offsetY", Value(true), "0"},
        // A non-finite offset means none; a huge finite one stands.
        {"offsetX", "switcher.offsetX", Value(std::numeric_limits<double>::infinity()), "0"},
        {"offsetX", "switcher.offsetX", Value(-std::numeric_limits<double>::infinity()), "0"},
        {"offsetY", "switcher.offsetY", Value(std::numeric_limits<double>::quiet_NaN()), "0"},
        {"offsetY", "switcher.offsetY", Value(1e9), "1e+09"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", std::nullopt, "1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(0), "0.1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(0.04), "0.1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(0.25), "0.3"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(0.55), "0.6"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(0.96), "1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(2), "1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(7), "1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(-3), "0.1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value(std::numeric_limits<double>::quiet_NaN()), "1"},
        {"floatTitleOpacity", "switcher.floatTitleOpacity", Value("0.5"), "1"},
    };
}

// Adds nothing to SimTest; it gives the four tests below a common suite name. GoogleTest
// constructs a new fixture object for each of them.
class SwitcherSettingsTest : public test::SimTest {};

// Guards the two tables against drifting apart: a name added to getters() without a row for the
// absent key fails here. It compares just these tables, so a getter newly added to
// SwitcherSettings must first be entered in getters() by hand to be covered at all.
TEST_F(SwitcherSettingsTest, TheTableGivesEveryGetterItsDefaultCase)
{
    // Holds the getter names of the rows that store nothing. A name may occur more than once
    // without harm, because the list is only searched.
    QStringList withDefault;
    for (const Case& c : cases())
        if (!c.stored) withDefault << c.getter;
    for (const auto& [name, getter] : getters()) {
        SCOPED_TRACE(name.toStdString());
        // A non-fatal check, so a single run reports every name that lacks a default row and not
        // just the first.
        EXPECT_TRUE(withDefault.contains(name)) << "no case with the key absent";
    }
}

// Plays each row against the store: clear the key, store the value if there is one, call the
// getter by name, compare the text, clear the key again. The row with nothing stored goes the same
// way and so tests the default.
TEST_F(SwitcherSettingsTest, EveryGetterConvertsWhatIsStored)
{
    // The vector returned by cases() is a temporary, but the range-for keeps it alive until the
    // loop ends, so the reference to the row stays valid throughout.
    for (const Case& c : cases()) {
        SCOPED_TRACE(::testing::PrintToString(c));
        // Fatal on purpose of the lookup below: at() would throw std::out_of_range for an unknown
        // name. A failure leaves the whole test, so the rows after it are not run.
        ASSERT_TRUE(getters().count(c.getter)) << "unknown getter";
        // A row with std::nullopt promises that the key is absent, so anything already stored
        // under it has to go first.
        defaults::remove(c.key);
        if (c.stored) defaults::set(c.key, *c.stored);
        EXPECT_EQ(getters().at(c.getter)(), c.expected);
        // Leftovers would reach other rows through getters that look at more than one key. If the
        // key code true stayed behind, the hot key pair would be rejected as a whole, and the
        // later row with modifiers 0x40000 would read 0x100000.
        defaults::remove(c.key);
    }
}

// Shows two things in one run: a getter sees a change at once, so nothing is cached between calls,
// and no getter in the table stores anything, neither a default for an absent key nor a corrected
// form of a mistyped one.
TEST_F(SwitcherSettingsTest, GettersReadAfreshAndNeverWrite)
{
    std::vector<QString> writes;
    // Records the key of each write from here on. The callback refers to the local vector, so it
    // must be removed before the test returns; the checks in between are non-fatal EXPECTs, which
    // do not skip the removal.
    const int tap = defaults::addWriteTap([&](const QString& key, const auto&) { writes.push_back(key); });
    // This first read comes before any value is stored, so a getter that remembered its result
    // would still answer "full" after the next write.
    EXPECT_EQ(SwitcherSettings::titleMode(), "full");
    defaults::set("switcher.titleMode", Value("truncated"));
    EXPECT_EQ(SwitcherSettings::titleMode(), "truncated");
    // Text is not accepted as a flag, so this reads as false, the default. It also leaves a wrong
    // value in the store, which gives a getter that repairs values something to repair.
    defaults::set("switcher.focusMode", Value("yes"));
    EXPECT_FALSE(SwitcherSettings::focusMode());
    // The results do not matter here; each call is made only so that the tap can catch a write.
    for (const auto& [name, getter] : getters()) getter();
    defaults::removeWriteTap(tap);
    // Just the test's own two writes may appear, in the order they were made. A getter that wrote
    // would add another key to the list and fail the comparison.
    EXPECT_EQ(writes, (std::vector<QString>{"switcher.titleMode", "switcher.focusMode"}));
    // The mistyped value is left as it was.
    EXPECT_EQ(defaults::object("switcher.focusMode"), Value("yes"));
}

// The key code and modifiers are one combination: a bad half takes the good half with it, so a stored
// ⌥1 with mistyped modifiers never becomes a bare or half-default key.
TEST_F(SwitcherSettingsTest, AllAppsHotkeyIsReadAsOnePair)
{
    // One combination of stored halves with the result expected from all three hot key readers.
    // Both halves are stored in each case, because the table in cases() already covers a pair with
    // one half absent.
    struct PairCase {
        const char* name;
        Value keyCode, modifiers;
        // Empty means that the hot key is cleared, which is a valid choice and differs both from
        // key code 0 and from the fallback 48.
        std::optional<uint16_t> expectedKey;
        events::ModifierFlags expectedModifiers;
        // Whether allAppsHotkeyRejection() should report something. It tells a pair replaced by
        // the default from a stored pair that was accepted, which the key and modifiers alone
        // would not show if the user had stored Command-Tab.
        bool rejected;
    };
    // In the rejected cases one half is often fine on its own: 18 with "524288" has a good key
    // code, yet the result is 48 with command, not 18 with command. The same holds for a cleared
    // key: -1 with the modifiers 0x40000 stays cleared and keeps control, but -1 with true as
    // modifiers comes back as 48 with command.
    const PairCase pairs[] = {
        {"valid", Value(18), Value(0x80000), 18, events::kOptionFlag, false},
        {"cleared key keeps its modifiers", Value(-1), Value(0x40000), std::nullopt, events::kControlFlag, false},
        {"modifiers as text", Value(18), Value("524288"), 48, events::kCommandFlag, true},
        {"shift only", Value(18), Value(0x20000), 48, events::kCommandFlag, true},
        {"no modifier with key code 0", Value(0), Value(0), 48, events::kCommandFlag, true},
        {"key code as a bool", Value(false), Value(0x80000), 48, events::kCommandFlag, true},
        {"cleared key with bad modifiers", Value(-1), Value(true), 48, events::kCommandFlag, true},
    };
    // Nothing is removed between the cases, since each pass overwrites both keys. A case that left
    // one half unset would inherit it from the case before and would need a removal first.
    for (const PairCase& c : pairs) {
        SCOPED_TRACE(c.name);
        defaults::set("switcher.allAppsHotkey.keyCode", c.keyCode);
        defaults::set("switcher.allAppsHotkey.modifiers", c.modifiers);
        // Compares optionals, so the cleared case passes only with an empty result; a key code of
        // 0 in its place would fail.
        EXPECT_EQ(SwitcherSettings::allAppsHotkeyKeyCode(), c.expectedKey);
        EXPECT_EQ(SwitcherSettings::allAppsHotkeyModifiers(), c.expectedModifiers);
        // Being cleared is not a rejection: -1 with valid modifiers must report nothing, while the
        // same -1 beside mistyped modifiers must report a rejection.
        EXPECT_EQ(SwitcherSettings::allAppsHotkeyRejection().has_value(), c.rejected);
    }
}

} // namespace
} // namespace velmor
