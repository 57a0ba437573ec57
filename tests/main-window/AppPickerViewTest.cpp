#include "main-window/AppPickerView.h"

#include "main-window/SearchTextField.h"
#include "platform/sim/BundleWriter.h"
#include "settings/SettingsProgressIndicator.h"
#include "support/SimEnvironment.h"
#include "support/TypedKeys.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

QStringList pickerIDs(const std::vector<InstalledApp>& apps)
{
    QStringList ids;
    for (const InstalledApp& a : apps) ids << a.bundleID;
    return ids;
}

// Installed: Mail and Notes (and the system's Finder and our own app).
class AppPickerViewTest : public SimTest {
protected:
    AppPickerViewTest()
    {
        ensureQtApplication();
        for (const auto& [name, id] : std::vector<std::pair<QString, QString>>{{"Mail", "com.apple.mail"}, {"Notes", "com.apple.Notes"}})
            sim::BundleWriter::write(sim.resolvePath(QStringLiteral("/Applications/%1.app").arg(name)), {id, name, {}});
        env.settle();
    }
    std::vector<QStringList> picks;
    std::unique_ptr<AppPickerView> open()
    {
        return std::make_unique<AppPickerView>([this](const QString& path, const QString& name, const QString& id) {
            picks.push_back({path, name, id});
        });
    }
};

TEST_F(AppPickerViewTest, TheFieldEditsWhileTheScanRunsAndFiltersItsAnswer)
{
    auto picker = open();
    EXPECT_TRUE(picker->isLoading());
    // The indicator has no meta-object of its own: found by its type.
    SettingsProgressIndicator* spinner = nullptr;
    for (QObject* child : picker->children())
        if (auto* indicator = dynamic_cast<SettingsProgressIndicator*>(child)) spinner = indicator;
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisibleTo(picker.get()));
    typeKeys(picker->searchField(), QStringLiteral("NOTE"));
    picker->click(picker->rowFrame(0).center()); // nothing listed yet
    EXPECT_TRUE(picks.empty());
    env.advance(1.0);
    ASSERT_FALSE(picker->isLoading());
    EXPECT_FALSE(spinner->isVisibleTo(picker.get()));
    // Every installed app by name, our own included.
    EXPECT_EQ(pickerIDs(picker->allApps()), (QStringList{"com.apple.finder", "com.apple.mail", "com.apple.Notes", "com.velmor.Velmor"}));
    EXPECT_EQ(pickerIDs(picker->filteredApps()), QStringList{"com.apple.Notes"});
}

TEST_F(AppPickerViewTest, AClickAnywhereOnARowReportsPathNameAndBundleID)
{
    auto picker = open();
    env.advance(1.0);
    typeKeys(picker->searchField(), QStringLiteral("mail"));
    const QRectF row = picker->rowFrame(0);
    picker->click(QPointF(row.right() - 2, row.center().y()));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_TRUE(picks[0][0].endsWith(QStringLiteral("/Applications/Mail.app"))) << picks[0][0].toStdString();
    EXPECT_EQ(picks[0].mid(1), (QStringList{"Mail", "com.apple.mail"}));
    // Below the last row: no app.
    picker->click(picker->rowFrame(1).center());
    EXPECT_EQ(picks.size(), 1u);
}

// Right to left (Arabic, once the picker sits in the mirrored main view), the magnifying glass is at
// the box's right end and the field fills the rest to its left.
TEST_F(AppPickerViewTest, RightToLeftTheFieldStandsBeforeTheGlass)
{
    auto picker = open();
    const QRect leftToRight = picker->searchField().geometry();
    picker->setLayoutDirection(Qt::RightToLeft);
    const QRect rightToLeft = picker->searchField().geometry();
    // The field's margins to the view's edges trade places.
    const auto rightMargin = [&](const QRect& field) { return picker->width() - (field.left() + field.width()); };
    EXPECT_EQ(rightToLeft.width(), leftToRight.width());
    EXPECT_EQ(rightToLeft.left(), rightMargin(leftToRight));
    EXPECT_EQ(rightMargin(rightToLeft), leftToRight.left());
    EXPECT_GT(rightMargin(rightToLeft), rightToLeft.left()); // the glass's side is the wider
}

} // namespace
} // namespace velmor::test
