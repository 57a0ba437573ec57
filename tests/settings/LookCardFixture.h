#pragma once
// The switcher's look cards shown alone at the column width, beside a switcher whose panel can be
// opened (SwitcherPanelFixture), every write to the store noted in `writes`.

#include "settings/SettingsCardRows.h"
#include "switcher/SwitcherPanelFixture.h"

namespace velmor::test {

class LookCardFixture : public SwitcherPanelFixture {
protected:
    LookCardFixture()
    {
        tap = defaults::addWriteTap([this](const QString& key, const std::optional<platform::Value>&) { writes << key; });
    }
    ~LookCardFixture() override { defaults::removeWriteTap(tap); }

    template <class Card>
    std::unique_ptr<Card> shown()
    {
        auto card = std::make_unique<Card>();
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->setFixedWidth(379);
        card->show();
        env.settle();
        return card;
    }

    std::vector<QString> entriesNamed(const QString& name) const
    {
        std::vector<QString> named;
        for (const QString& entry : entries)
            if (entry.section(QLatin1Char(' '), 0, 0) == name) named.push_back(entry);
        return named;
    }

    QStringList writes;
    int tap = 0;
};

} // namespace velmor::test
