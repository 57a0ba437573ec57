#pragma once
// The read side of the switcher's settings: one typed getter per user-defaults key, each returning
// the stored value converted for its callers, or the key's default when nothing usable is stored.
// Also the three record lists of the store (ignored apps, exclusion rules, exclusion drafts), the
// rule matcher and the reader of pasted window features.
//
// Nothing is held: every getter reads the standard user defaults afresh, so a change made in the
// settings takes effect at the next read, also in the middle of a switcher session. Getters run on
// any thread; the list writers run on main (the read-modify-write of addExclusionDraft relies on it).
//
// Four kinds of reading:
//   flag    a bool, or a number exactly 0 or 1; anything else (text, 2, data) is the default
//   number  an integer or double; anything else is the default
//   text    a string, or a stored number as its text; anything else is the default; compared exactly
//   integer when the key is present, the platform's integer conversion of whatever it holds

#include "platform/events/ModifierFlags.h"
#include "platform/screens/Screen.h"
#include "services/GlobalIgnoredApp.h"
#include "services/WindowExclusionDraft.h"
#include "services/WindowExclusionRule.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmor {

struct AXWindowInfo;

class SwitcherSettings {
public:
    SwitcherSettings() = delete;

    // All-apps hot key
    // The stored key code and modifiers are used only as a pair of whole numbers (key code up to
    // 65535, modifiers up to 32 bits) whose modifiers hold command, option or control; any other stored
    // pair reads as ⌘Tab. Absent values read as Tab and command.
    // The key code is none when a negative value is stored (the hot key is cleared).
    static std::optional<uint16_t> allAppsHotkeyKeyCode();
    // Masked to shift, control, option and command.
    static events::ModifierFlags allAppsHotkeyModifiers();
    // What made the stored pair read as ⌘Tab ("modifiers=0", "keyCode=\"tab\"" …); none when it is used.
    static std::optional<QString> allAppsHotkeyRejection();

    // Session
    static bool batchActionIncludesSelected();   // flag, true
    static QString titleMode();                  // "full" | "truncated"
    static QString windowScope();                // "all" | "current"
    static bool focusMode();                     // flag, false
    static QString focusModeAction();            // "hide" | "minimize"
    static bool autoConfirmOnRelease();          // flag, true
    static bool singleWindowPanel();             // flag, true
    static bool windowIcons();                   // flag, true
    static bool windowExclusionEnabled();        // flag, false

    // Thumbnails
    // "0" → 0, "4" → 4, "8" → 8, "15"/"16"/"32" → 15, "all" → none (no limit), else 15.
    static std::optional<int> idleThumbnailCaptureLimit();
    static bool thumbnailCacheToDisk();          // flag, true
    static QString screenshotQuality();          // "低" | "中" | "高", default "中"
    static QString thumbnailRefresh();           // "none" | "selected" | "all"
    // "60" → 60, "15"/"1" → 15, else 30.
    static int thumbnailRefreshFrames();
    // "0" → 0, "15"/"16" → 15, "45" → 45, "60" → 60, else 30.
    static int thumbnailCacheLimit();
    static QString thumbnailRefreshSensitivity(); // "low" | "medium" | "high" | "original"
    static bool startupThumbnailPrewarm();       // flag, true
    // The selected card's own frame rate: "30" → 30, "60" → 60, "display" → the screen's maximum
    // (at least 1; 60 without a screen); "general" and anything else → none (no dedicated rate).
    static std::optional<int> selectedThumbnailFrameRate(const std::optional<screens::Screen>& screen);
    static QString imageFit();                   // "fill" | "contain" | "cover" | "none" | "scale-down"

    // Panel
    static bool glassPanelEnabled();             // flag, true
    static bool glassHighTransparency();         // flag, false
    static double offsetX();                     // number, 0; a non-finite number reads as 0
    static double offsetY();                     // number, 0; a non-finite number reads as 0
    static QString verticalPosition();           // "top" | "center" | "bottom"
    static QString panelBackground();            // "none" | "aurora" | "midnight" | "sunset"
    static QString pageAnimation();              // "horizontal" | "vertical" | "fade"
    static QString panelAnimationSpeed();        // "slow" | "normal" | "fast"

    // Titles
    static bool floatTitleGlass();               // flag, true
    static bool floatTitleGlassHighTransparency(); // flag, true
    // Rounded to one decimal (halves away from zero) and clamped to 0.1…1.0; 1.0 when absent.
    static double floatTitleOpacity();
    static QString titleStyle();                 // "normal" | "scroll" | "float"
    static QString titleSize();                  // "small" | "medium" | "large"
    static QString titleScrollSpeed();           // "slow" | "medium" | "fast"
    // Hex colour texts as stored; none means the theme's colour.
    static std::optional<QString> titleColor();
    static std::optional<QString> selectionColor();

    // Close effect
    static QString closeEffect();                // "none" | "particles" | "wipe"
    static QString closeDirection();             // "topLeft" | "left" | "bottomLeft"
    static QString closeAnimationSpeed();        // "slow" | "normal" | "fast"

    // Split layouts
    // The stored text when it is "center", "top" or "bottom"; otherwise "center".
    static QString splitLayoutPosition();
    static QString splitLayoutStyle();           // "classic" | "radial"
    // True only for exactly "radial".
    static bool splitLayoutIsRadial();
    static bool splitQuickKeyEnabled();          // flag "switcherSplitQuickKey.enabled", false

    // Ignored apps (the all-apps panel leaves their windows out)
    // The stored list as decoded; empty when absent or unreadable.
    static std::vector<GlobalIgnoredApp> storedGlobalIgnoredApps();
    // The list shown and used: our own app first, then the stored entries without it.
    static std::vector<GlobalIgnoredApp> globalIgnoredApps();
    // Stores the list without our own app.
    static void saveGlobalIgnoredApps(const std::vector<GlobalIgnoredApp>& apps);
    static QSet<QString> ignoredBundleIDs();

    // Exclusion rules and drafts
    static std::vector<WindowExclusionRule> exclusionRules();
    static void saveExclusionRules(const std::vector<WindowExclusionRule>& rules);
    // Adds the rules `choose` picks, given the stored ones, at the end of the list: one reading, and
    // only the added rules encoded. The rules added.
    static std::vector<WindowExclusionRule> appendExclusionRules(
        const std::function<std::vector<WindowExclusionRule>(const std::vector<WindowExclusionRule>& stored)>& choose);
    // Newest first, at most kMaxExclusionDrafts.
    static std::vector<WindowExclusionDraft> exclusionDrafts();
    static void saveExclusionDrafts(const std::vector<WindowExclusionDraft>& drafts);
    // Puts the draft at the head, replacing a stored draft of the same window features.
    static void addExclusionDraft(const WindowExclusionDraft& draft);
    static constexpr int kMaxExclusionDrafts = 20;

    static bool matchesExclusionRule(const WindowExclusionRule& rule, const AXWindowInfo& window);
    // The cards that an enabled rule leaves out; empty while the exclusion switch is off. Each
    // rule's pattern is compiled once per call.
    static QSet<uint32_t> excludedWindowIDs(const std::vector<AXWindowInfo>& windows);

    // Pasted window features: one draft object, else an array of drafts, else nothing.
    static std::vector<WindowExclusionDraft> decodeExclusionDrafts(const QString& clipboardText);
};

} // namespace velmor
