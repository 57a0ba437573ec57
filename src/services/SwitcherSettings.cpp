/*
 * Turns stored user-defaults values into typed settings, giving a default when a value is missing
 * or of the wrong kind. Small helpers settle the kind, and a getter then narrows the result where
 * it promises a bounded number or a known word; many text getters pass on whatever text is stored.
 * The all-apps hot key differs: its key code and modifiers are judged together in one function
 * that three getters share. No value is cached, so repeated calls may give different answers.
 */
#include "services/SwitcherSettings.h"

#include "platform/defaults/Defaults.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

bool readFlag(const QString& key, bool fallback) { return defaults::flag(key).value_or(fallback); }

// Tests the kind before converting, so a stored text such as "12" gives the fallback instead of
// being parsed. NaN and infinity are numbers and come through; callers deal with them.
double readNumber(const QString& key, double fallback)
{
    const auto value = defaults::object(key);
    if (!value || !value->isNumber()) return fallback;
    return value->asDouble().value_or(fallback);
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

QString readText(const QString& key, const QString& fallback) { return defaults::string(key).value_or(fallback); }

} // namespace

// All-apps hot key

namespace {

// One reading of the pair. An empty keyCode means the hot key is cleared, which is a valid choice
// and leaves rejection empty; rejection holds text only when the stored pair was replaced by the
// default.
struct StoredAllAppsHotkey {
    std::optional<uint16_t> keyCode;
    events::ModifierFlags modifiers = events::kCommandFlag;
    std::optional<QString> rejection;
};

// Both values are read together: a combination is used only when both are whole numbers in range and
// the modifiers hold command, option or control, since a bare key would be taken from every other app.
// Anything else is replaced whole by ⌘Tab rather than mixing a valid half with the default.
StoredAllAppsHotkey readStoredAllAppsHotkey()
{
    const std::optional<platform::Value> storedKey = defaults::object(QStringLiteral("switcher.allAppsHotkey.keyCode"));
    const std::optional<platform::Value> storedModifiers =
        defaults::object(QStringLiteral("switcher.allAppsHotkey.modifiers"));
    // Builds the whole default, so a half already accepted into the result below is discarded:
    // good modifiers followed by key code 70000 still give key 48 with command.
    const auto rejected = [](const QString& why) {
        return StoredAllAppsHotkey{.keyCode = 48, .modifiers = events::kCommandFlag, .rejection = why};
    };

    // An absent half keeps its default: with only modifiers stored the key is 48, and with only a
    // key stored the modifier is command. Modifiers are tested first, so when both halves are bad
    // the reason names the modifiers.
    StoredAllAppsHotkey out{.keyCode = 48};
    if (storedModifiers) {
        const std::optional<int64_t> raw = storedModifiers->asInt64();
        if (!raw) return rejected(QStringLiteral("modifiers=") + storedModifiers->debugString().left(40));
        // Checked before the cast, while the value is still a signed 64-bit number; a negative or
        // oversized one could otherwise turn into a plausible set of flags.
        if (*raw < 0 || *raw > int64_t(0xFFFFFFFF)) return rejected(QStringLiteral("modifiers=%1").arg(*raw));
        out.modifiers = static_cast<events::ModifierFlags>(*raw) & events::kFourModifiersMask;
        // Tested after masking, so bits outside the four modifiers can't satisfy it. Shift
        // survives the mask but doesn't count here: shift alone is rejected, shift with command
        // passes. The reason quotes the raw number, not the masked one.
        if ((out.modifiers & events::kCommandOptionControlMask) == 0)
            return rejected(QStringLiteral("modifiers=%1").arg(*raw));
    }
    if (storedKey) {
        const std::optional<int64_t> raw = storedKey->asInt64();
        if (!raw) return rejected(QStringLiteral("keyCode=") + storedKey->debugString().left(40));
        // Only the upper bound rejects. A negative code is the cleared state, so -1 gives no key
        // code and keeps the modifiers read above, while 65535 is still a key and 65536 is
        // rejected.
        if (*raw > 0xFFFF) return rejected(QStringLiteral("keyCode=%1").arg(*raw));
        out.keyCode = *raw < 0 ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(*raw));
    }
    return out;
}

} // namespace

// This getter and the next two each read the store anew, so their answers belong to one pair only
// if nothing was written between the calls.
std::optional<uint16_t> SwitcherSettings::allAppsHotkeyKeyCode() { return readStoredAllAppsHotkey().keyCode; }

events::ModifierFlags SwitcherSettings::allAppsHotkeyModifiers() { return readStoredAllAppsHotkey().modifiers; }

std::optional<QString> SwitcherSettings::allAppsHotkeyRejection() { return readStoredAllAppsHotkey().rejection; }

// Session

bool SwitcherSettings::batchActionIncludesSelected()
{
    return readFlag(QStringLiteral("switcher.batchActionIncludesSelected"), true);
}

QString SwitcherSettings::titleMode() { return readText(QStringLiteral("switcher.titleMode"), QStringLiteral("full")); }

QString SwitcherSettings::windowScope() { return readText(QStringLiteral("switcher.windowScope"), QStringLiteral("all")); }

bool SwitcherSettings::focusMode() { return readFlag(QStringLiteral("switcher.focusMode"), false); }

QString SwitcherSettings::focusModeAction()
{
    return readText(QStringLiteral("switcher.focusModeAction"), QStringLiteral("hide"));
}

bool SwitcherSettings::autoConfirmOnRelease() { return readFlag(QStringLiteral("switcher.autoConfirmOnRelease"), true); }

bool SwitcherSettings::singleWindowPanel() { return readFlag(QStringLiteral("switcher.singleWindowPanel"), true); }

bool SwitcherSettings::windowIcons() { return readFlag(QStringLiteral("switcher.windowIcons"), true); }

bool SwitcherSettings::windowExclusionEnabled()
{
    return readFlag(QStringLiteral("switcher.windowExclusion.enabled"), false);
}

// Thumbnails. The counts compare the stored text with each listed value; no other number is parsed,
// so " 15" or "20" fall to the last case.

std::optional<int> SwitcherSettings::idleThumbnailCaptureLimit()
{
    const QString text = readText(QStringLiteral("switcher.idleThumbnailCaptureLimit"), QStringLiteral("15"));
    // Zero is a real limit, unlike the empty optional that "all" gives, so callers must check that
    // a value is present before using the number.
    if (text == u"0") return 0;
    if (text == u"4") return 4;
    if (text == u"8") return 8;
    // Three texts collapse to 15, so callers see only 0, 4, 8, 15 or no limit.
    if (text == u"15" || text == u"16" || text == u"32") return 15;
    if (text == u"all") return std::nullopt;
    return 15;
}

bool SwitcherSettings::thumbnailCacheToDisk() { return readFlag(QStringLiteral("switcher.thumbnailCacheToDisk"), true); }

// The key has no "switcher." prefix and the default is a Chinese word; callers have to compare
// with exactly that text.
QString SwitcherSettings::screenshotQuality() { return readText(QStringLiteral("screenshotQuality"), QStringLiteral("中")); }

QString SwitcherSettings::thumbnailRefresh()
{
    return readText(QStringLiteral("switcher.thumbnailRefresh"), QStringLiteral("all"));
}

int SwitcherSettings::thumbnailRefreshFrames()
{
    const QString text = readText(QStringLiteral("switcher.thumbnailRefreshFrames"), QStringLiteral("30"));
    if (text == u"60") return 60;
    if (text == u"15" || text == u"1") return 15;
    return 30;
}

int SwitcherSettings::thumbnailCacheLimit()
{
    const QString text = readText(QStringLiteral("switcher.thumbnailCacheLimit"), QStringLiteral("30"));
    if (text == u"0") return 0;
    if (text == u"15" || text == u"16") return 15;
    if (text == u"45") return 45;
    if (text == u"60") return 60;
    return 30;
}

QString SwitcherSettings::thumbnailRefreshSensitivity()
{
    return readText(QStringLiteral("switcher.thumbnailRefreshSensitivity"), QStringLiteral("high"));
}

bool SwitcherSettings::startupThumbnailPrewarm()
{
    return readFlag(QStringLiteral("switcher.startupThumbnailPrewarm"), true);
}

std::optional<int> SwitcherSettings::selectedThumbnailFrameRate(const std::optional<screens::Screen>& screen)
{
    const QString text = readText(QStringLiteral("switcher.selectedThumbnailFrameRate"), QStringLiteral("general"));
    if (text == u"30") return 30;
    if (text == u"60") return 60;
    if (text == u"display") {
        if (!screen) return 60;
        const double fps = screen->maximumFramesPerSecond;
        // A screen that reports nothing usable still gets one frame a second, never zero.
        if (!(fps >= 1)) return 1;
        // Truncates, so 59.94 gives 59. The cap comes before the cast because an infinite rate
        // passes the test above, and converting infinity to int is undefined.
        return static_cast<int>(std::min(fps, 1000.0));
    }
    return std::nullopt;
}

QString SwitcherSettings::imageFit() { return readText(QStringLiteral("switcher.imageFit"), QStringLiteral("fill")); }

// Panel

bool SwitcherSettings::glassPanelEnabled() { return readFlag(QStringLiteral("switcher.glassPanelEnabled"), true); }

bool SwitcherSettings::glassHighTransparency()
{
    return readFlag(QStringLiteral("switcher.glassHighTransparency"), false);
}

// A non-finite offset would put the panel nowhere; every reader agrees it means no offset. Large
// finite offsets stand: the panel may be moved off screen on purpose.
double SwitcherSettings::offsetX() { return finiteOr(readNumber(QStringLiteral("switcher.offsetX"), 0), 0); }

double SwitcherSettings::offsetY() { return finiteOr(readNumber(QStringLiteral("switcher.offsetY"), 0), 0); }

QString SwitcherSettings::verticalPosition()
{
    return readText(QStringLiteral("switcher.verticalPosition"), QStringLiteral("center"));
}

QString SwitcherSettings::panelBackground()
{
    return readText(QStringLiteral("switcher.panelBackground"), QStringLiteral("sunset"));
}

QString SwitcherSettings::pageAnimation()
{
    return readText(QStringLiteral("switcher.pageAnimation"), QStringLiteral("horizontal"));
}

QString SwitcherSettings::panelAnimationSpeed()
{
    return readText(QStringLiteral("switcher.panelAnimationSpeed"), QStringLiteral("normal"));
}

// Titles

bool SwitcherSettings::floatTitleGlass() { return readFlag(QStringLiteral("switcher.floatTitleGlass"), true); }

bool SwitcherSettings::floatTitleGlassHighTransparency()
{
    return readFlag(QStringLiteral("switcher.floatTitleGlassHighTransparency"), true);
}

double SwitcherSettings::floatTitleOpacity()
{
    const double stored = readNumber(QStringLiteral("switcher.floatTitleOpacity"), 1.0);
    // A stored NaN is no opacity at all; it reads as the default rather than an invisible title.
    if (std::isnan(stored)) return 1.0;
    // Rounding comes before the limits, so 0.04 becomes 0 and is raised to 0.1, 0.25 becomes 0.3,
    // and 1.04 becomes 1.0. Infinity survives the rounding and is caught by the limits: 1.0 for
    // positive, 0.1 for negative.
    const double rounded = std::round(stored * 10) / 10;
    if (rounded <= 0.1) return 0.1;
    if (rounded > 1.0) return 1.0;
    return rounded;
}

QString SwitcherSettings::titleStyle() { return readText(QStringLiteral("switcher.titleStyle"), QStringLiteral("scroll")); }

QString SwitcherSettings::titleSize() { return readText(QStringLiteral("switcher.titleSize"), QStringLiteral("medium")); }

QString SwitcherSettings::titleScrollSpeed()
{
    return readText(QStringLiteral("switcher.titleScrollSpeed"), QStringLiteral("slow"));
}

std::optional<QString> SwitcherSettings::titleColor() { return defaults::string(QStringLiteral("switcher.titleColor")); }

std::optional<QString> SwitcherSettings::selectionColor()
{
    return defaults::string(QStringLiteral("switcher.selectionColor"));
}

// Close effect

QString SwitcherSettings::closeEffect()
{
    return readText(QStringLiteral("switcher.closeEffect"), QStringLiteral("particles"));
}

QString SwitcherSettings::closeDirection()
{
    return readText(QStringLiteral("switcher.closeDirection"), QStringLiteral("left"));
}

QString SwitcherSettings::closeAnimationSpeed()
{
    return readText(QStringLiteral("switcher.closeAnimationSpeed"), QStringLiteral("normal"));
}

// Split layouts

QString SwitcherSettings::splitLayoutPosition()
{
    const QString text = readText(QStringLiteral("switcher.splitLayoutPosition"), QStringLiteral("center"));
    // Unlike in splitLayoutStyle, unknown words are replaced here, so callers can rely on one of
    // three values. The comparison is exact: "Top" reads as "center".
    if (text == u"center" || text == u"top" || text == u"bottom") return text;
    return QStringLiteral("center");
}

QString SwitcherSettings::splitLayoutStyle()
{
    return readText(QStringLiteral("switcher.splitLayoutStyle"), QStringLiteral("classic"));
}

bool SwitcherSettings::splitLayoutIsRadial() { return splitLayoutStyle() == u"radial"; }

// The key starts with "switcherSplitQuickKey.", so a search for the common "switcher." prefix
// misses it.
bool SwitcherSettings::splitQuickKeyEnabled() { return readFlag(QStringLiteral("switcherSplitQuickKey.enabled"), false); }

} // namespace velmor
