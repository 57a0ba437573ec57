#include "MainViewFixture.h"

#include "main-window/PermissionStickyBar.h"

#include "services/AppLanguage.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "support/ShippedTranslations.h"

#include <QJsonObject>

namespace velmor::test {
namespace {

class LauncherDockLanguageTest : public MainViewTest {
protected:
    void TearDown() override
    {
        LocalizationObserver::setLanguage(AppLanguage::system);
        MainViewTest::TearDown();
    }

    QString tileTitle(LauncherTileContainer::Kind kind)
    {
        for (const auto& tile : dock().tiles())
            if (tile->kind() == kind) return tile->title();
        return {};
    }
};

// The add and settings tiles take the interface language's names from the shipped tables, at once
// when the language changes and again when the row is built anew in it.
TEST_F(LauncherDockLanguageTest, TheAddAndSettingsTilesSpeakEveryShippedLanguage)
{
    installShippedTranslations();
    setApps({app(QStringLiteral("com.example.mail"))});
    for (const char* code : kShippedLanguageCodes) {
        SCOPED_TRACE(code);
        const QJsonObject table = shippedTable(code);
        LocalizationObserver::setLanguage(*appLanguageFromRaw(QLatin1String(code)));
        env.settle();
        EXPECT_EQ(tileTitle(LauncherTileContainer::Kind::add), table.value(QStringLiteral("新增")).toString());
        EXPECT_EQ(tileTitle(LauncherTileContainer::Kind::action), table.value(QStringLiteral("设置")).toString());
        setApps({app(QStringLiteral("com.example.mail")), app(QStringLiteral("com.example.notes"))});
        EXPECT_EQ(tileTitle(LauncherTileContainer::Kind::add), table.value(QStringLiteral("新增")).toString());
        EXPECT_EQ(tileTitle(LauncherTileContainer::Kind::action), table.value(QStringLiteral("设置")).toString());
        setApps({app(QStringLiteral("com.example.mail"))});
    }
    LocalizationObserver::setLanguage(AppLanguage::zhHans);
    env.settle();
    EXPECT_EQ(tileTitle(LauncherTileContainer::Kind::add), QStringLiteral("新增"));
    EXPECT_EQ(tileTitle(LauncherTileContainer::Kind::action), QStringLiteral("设置"));
}

// The dock's menus read in the interface's direction: from the right in Arabic, as the dock does.
TEST_F(LauncherDockLanguageTest, TheMenusOpenRightToLeftInARightToLeftLanguage)
{
    installShippedTranslations();
    setApps({app(QStringLiteral("com.example.mail"))});
    const auto lastMenuRightToLeft = [&]() -> std::optional<bool> {
        const auto menus = sim.recorder().calls(QStringLiteral("screens"), QStringLiteral("popUpMenu"));
        if (menus.empty()) return std::nullopt;
        return menus.back().arg(QStringLiteral("rightToLeft")).asBool();
    };
    for (const auto& [language, rightToLeft] : {std::pair{AppLanguage::ar, true}, std::pair{AppLanguage::fr, false}}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        env.settle();
        EXPECT_EQ(view->layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        view->click(tileCentre(addTile()));
        EXPECT_EQ(lastMenuRightToLeft(), rightToLeft);
        view->click(tileCentre(0));
        EXPECT_EQ(lastMenuRightToLeft(), rightToLeft);
    }
}

// A first start shows an empty dock and the launch-at-login bar: every shipped table has their
// texts, so both read in the interface's language, not in the source texts.
TEST_F(LauncherDockLanguageTest, TheEmptyDockAndTheLaunchAtLoginButtonSpeakEveryShippedLanguage)
{
    installShippedTranslations();
    for (const char* code : kShippedLanguageCodes) {
        SCOPED_TRACE(code);
        const QJsonObject table = shippedTable(code);
        const QString empty = table.value(QStringLiteral("还没有添加应用")).toString();
        const QString turnOn = table.value(QStringLiteral("开启")).toString();
        ASSERT_FALSE(empty.isEmpty());
        ASSERT_FALSE(turnOn.isEmpty());
        LocalizationObserver::setLanguage(*appLanguageFromRaw(QLatin1String(code)));
        env.settle();
        // The dock paints its empty text itself, through the lookup.
        EXPECT_EQ(L(QStringLiteral("还没有添加应用")), empty);
        EXPECT_EQ(PermissionStickyBar::buttonTitle(AppPermission::launchAtLogin), turnOn);
    }
}

} // namespace
} // namespace velmor::test
