// An application's picture from its desktop entry's Icon= key: a file's path, else a name found in
// the icon themes (the user's, then "hicolor": the size asked, else the largest) or the "pixmaps"
// folders of data folders of the test's own. Needs no display; SVG needs Qt's SVG image plugin,
// which setup.sh installs.

#include "platform/x11/ApplicationIcons.h"

#include <QDir>
#include <QFile>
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

// The SVG of an app that has only one (as most modern apps) is its picture, drawn at the size asked;
// the user's theme comes before hicolor, through its index.theme, whatever its folders are called.
TEST_F(ApplicationIconsTest, AnSvgOnlyIconIsDrawnAndTheUsersThemeComesFirst)
{
    const auto writeFile = [&](const QString& relative, const QByteArray& bytes) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto square = [](const char* colour) {
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" fill=\"%1\"/></svg>")
            .arg(QLatin1String(colour))
            .toUtf8();
    };
    writeFile(QStringLiteral("system/icons/hicolor/scalable/apps/velmor-test-calculator.svg"), square("#20a040"));
    picture("system/icons/hicolor/48x48/apps/velmor-test-calculator.png", 48, Qt::red);
    const QImage calculator = applicationIcon(QStringLiteral("velmor-test-calculator"), folders);
    ASSERT_FALSE(calculator.isNull());
    EXPECT_EQ(calculator.size(), QSize(256, 256)) << "the SVG drawn at the size asked, not the 48-pixel PNG enlarged";
    EXPECT_EQ(centre(calculator), QColor(0x20, 0xa0, 0x40));

    writeFile(QStringLiteral("system/icons/velmor-test-theme/index.theme"),
              "[Icon Theme]\nName=Test\nInherits=hicolor\nDirectories=apps/64,mimes/64\n"
              "[apps/64]\nSize=64\nType=Fixed\nContext=Applications\n[mimes/64]\nSize=64\nType=Fixed\nContext=MimeTypes\n");
    picture("system/icons/velmor-test-theme/apps/64/velmor-test-calculator.png", 64, Qt::blue);
    picture("system/icons/velmor-test-theme/mimes/64/velmor-test-other.png", 64, Qt::yellow);
    IconFolders themed = folders;
    themed.theme = QStringLiteral("velmor-test-theme");
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("velmor-test-calculator"), themed)), QColor(Qt::blue));
    EXPECT_TRUE(applicationIcon(QStringLiteral("velmor-test-other"), themed).isNull()) << "a file kind's icon is no app's";
}

// An SVG that would draw for ever or asks for a 30000-pixel canvas is no picture: the app gets its
// letter tile.
TEST_F(ApplicationIconsTest, AHostileSvgIsNoPicture)
{
    QString fan = QStringLiteral("<rect id=\"l0\" width=\"1\" height=\"1\"/>");
    for (int level = 1; level <= 9; ++level)
        fan += QStringLiteral("<g id=\"l%1\">%2</g>").arg(level).arg(QStringLiteral("<use href=\"#l%1\"/>").arg(level - 1).repeated(10));
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"velmor-test-forever", QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><defs>%1</defs><use href=\"#l9\"/></svg>").arg(fan)},
        {"velmor-test-huge", QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\"><rect width=\"9\" height=\"9\"/></svg>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath(QStringLiteral("system/icons/hicolor/scalable/apps/%1.svg").arg(QLatin1String(c.name)));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.body.toUtf8());
        file.close();
        EXPECT_TRUE(applicationIcon(QString::fromLatin1(c.name), folders).isNull());
        EXPECT_TRUE(applicationIcon(path, folders).isNull());
    }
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
