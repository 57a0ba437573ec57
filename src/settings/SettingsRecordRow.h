#pragma once
// A settings row whose control is a hot-key record field for one key (or one modifier): the title
// with its help button, a flexible space of at least 12 points, the field. The row shows the key as
// stored and follows the defaults keys it is stored under, so a save made anywhere (another row's
// that took the key, say) shows at once; its title, help and the field's own words follow the
// interface language. What a recording or the clear button stores is the subclass's. Main thread.

#include "launcher/KeyRecorder.h"
#include "platform/defaults/Defaults.h"
#include "settings/SettingsRow.h"

#include <functional>
#include <vector>

namespace velmor {

class HotkeyRecordField;

class SettingsRecordRow : public SettingsRow {
public:
    static constexpr int kMinimumSpacing = 12;

    // The text the field shows when not recording (empty: "录制").
    const QString& displayText() const { return shownText; }
    HotkeyRecordField* field() const { return recordField; }

    // The field's two steps: store, then show what is stored.
    virtual void record(events::KeyCode keyCode, events::ModifierFlags modifiers) = 0;
    virtual void clear() = 0;

protected:
    // Each text is read from the store or the language anew: now, on a change of one of
    // `storedUnder`, and (title and help) on a language change. Escape is recorded like any key.
    struct Texts {
        std::function<QString()> title;
        std::function<QString()> help;
        std::function<QString()> key;
    };
    SettingsRecordRow(Texts texts, KeyRecorder::Mode mode, const QStringList& storedUnder, QWidget* parent);

    // Shows the key as stored now.
    void refresh();

private:
    Texts texts;
    QString shownText;
    HotkeyRecordField* recordField;
    std::vector<defaults::Observation> observations;
};

} // namespace velmor
