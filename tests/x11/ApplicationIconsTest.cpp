// An application's picture from its desktop entry's Icon= key: a file's path, else a name found in
// the "hicolor" folders (the largest size) or the "pixmaps" folders of data folders of the test's
// own. Needs no display.

#include "platform/x11/ApplicationIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::x11 {

namespace {

class ApplicationIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders.themeBases = {root.filePath(QStringLiteral("home/icons")), root.filePath(QStringLiteral("system/icons"))};
        folders.pixmaps = {root.filePath(QStringLiteral("home/pixmaps")), root.filePath(QStringLiteral("system/pixmaps"))};
    }
    // A square picture of one colour at root/<relative>; its path.
    QString picture(const QString& relative, int side, QColor colour, const char* format = "PNG") const
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    QTemporaryDir root;
    IconFolders folders;
};

TEST_F(ApplicationIconsTest, ANamedIconIsTheLargestInTheHicolorFoldersElseAPixmap)
{
    // Unique names, so that no icon theme of the machine running the tests has them.
    picture("system/icons/hicolor/16x16/apps/velmor-test-editor.png", 16, Qt::red);
    picture("system/icons/hicolor/128x128/apps/velmor-test-editor.png", 128, Qt::blue);
    picture("home/icons/hicolor/48x48/apps/velmor-test-editor.png", 48, Qt::green);
    picture("system/icons/hicolor/scalable/apps/velmor-test-editor.png", 8, Qt::yellow);
    picture("system/pixmaps/velmor-test-editor.png", 64, Qt::black);
    picture("system/pixmaps/velmor-test-term.xpm", 32, Qt::magenta, "XPM");

    const QImage editor = applicationIcon(QStringLiteral("velmor-test-editor"), folders);
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor.width(), 128);
    EXPECT_EQ(centre(editor), QColor(Qt::blue));
    // A name written with its file's suffix is the same icon.
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("velmor-test-editor.png"), folders)), QColor(Qt::blue));

    const QImage term = applicationIcon(QStringLiteral("velmor-test-term"), folders);
    ASSERT_FALSE(term.isNull());
    EXPECT_EQ(centre(term), QColor(Qt::magenta));
}

TEST_F(ApplicationIconsTest, AnIconByPathIsReadAndAHugeOneShrunkWhileRead)
{
    const QString small = picture("elsewhere/app.png", 48, Qt::green);
    EXPECT_EQ(centre(applicationIcon(small, folders)), QColor(Qt::green));
    const QImage huge = applicationIcon(picture("elsewhere/huge.png", 2048, Qt::red), folders);
    ASSERT_FALSE(huge.isNull());
    EXPECT_LE(huge.width(), 256);
    EXPECT_EQ(centre(huge), QColor(Qt::red));
}

TEST_F(ApplicationIconsTest, NothingToShowIsANullPicture)
{
    picture("system/pixmaps/velmor-test-broken.png", 16, Qt::red);
    const struct {
        const char* what;
        QString icon;
    } cases[] = {
        {"no Icon=", QString()},
        {"an unknown name", QStringLiteral("velmor-test-no-such-icon")},
        {"a missing path", root.filePath(QStringLiteral("missing.png"))},
        {"a relative path", QStringLiteral("pixmaps/velmor-test-broken.png")},
        {"not a picture", root.filePath(QStringLiteral("."))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(applicationIcon(c.icon, folders).isNull());
    }
}

} // namespace

} // namespace velmor::x11
