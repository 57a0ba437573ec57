#pragma once
// A recorded-key card in our settings window, our app frontmost so that key presses reach the
// record fields; every write to the store is recorded. Rows are worked as the user does: a click on
// the field, then the chord pressed; the clear button beside the prompt.

#include "platform/defaults/Defaults.h"
#include "platform/events/KeyChord.h"
#include "platform/screens/Panel.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/WidgetClick.h"
#include "settings/SettingsRecordRow.h"
#include "support/SimEnvironment.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QStringList>

#include <memory>

namespace velmor::test {

template <class Card>
class KeyCardTest : public SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace();
        sim.activateSelf();
        env.settle();
        content.resize(379, 900);
        panel.setContentView(&content);
        tap = defaults::addWriteTap([this](const QString& key, const std::optional<platform::Value>&) { writes << key; });
    }
    void TearDown() override { defaults::removeWriteTap(tap); }

    Card& card()
    {
        if (!made) {
            made = std::make_unique<Card>(&content);
            made->setFixedWidth(379);
            made->show();
            env.settle();
        }
        return *made;
    }
    void record(SettingsRecordRow& row, events::KeyChord chord)
    {
        HotkeyRecordField& field = *row.field();
        if (!field.isRecording()) scenario::clickWidget(field, field.geometry().textLabel.center());
        ASSERT_TRUE(field.isRecording());
        sim.events().pressKey(chord);
        env.settle();
    }
    void clear(SettingsRecordRow& row)
    {
        HotkeyRecordField& field = *row.field();
        if (!field.isRecording()) scenario::clickWidget(field, field.geometry().textLabel.center());
        ASSERT_TRUE(field.showsSplitBox());
        scenario::clickWidget(field, field.geometry().clearLabel.center());
        env.settle();
    }
    template <class Row>
    static QStringList displayTexts(const std::vector<Row*>& rows)
    {
        QStringList texts;
        for (const Row* r : rows) texts << r->displayText();
        return texts;
    }

    screens::Panel panel{QStringLiteral("settings")};
    QWidget content;
    std::unique_ptr<Card> made;
    QStringList writes;
    int tap = 0;
};

} // namespace velmor::test
