// What Velmor reads of the session around the windows, end to end: velmor --desktop=x11 on the
// test desktop, with the session changed as a user's desktop changes it.

#include "VelmorOnX11.h"

#include "platform/x11/Atoms.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace velmor::x11::endtoend {

namespace {

class SessionOnX11 : public VelmorOnX11 {
protected:
    void TearDown() override
    {
        if (dock != XCB_NONE) {
            xcb_destroy_window(user->raw(), dock);
            user->flush();
        }
        VelmorOnX11::TearDown();
    }

    QSize rootSize() const
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(user->raw(), xcb_get_geometry(user->raw(), user->root()), nullptr);
        const QSize size = g ? QSize(g->width, g->height) : QSize();
        std::free(g);
        return size;
    }

    xcb_atom_t intern(const char* name) const
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(user->raw(), xcb_intern_atom(user->raw(), 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_NONE);
        std::free(r);
        return atom;
    }

    // A panel along the top edge that reserves `height` pixels, as a desktop's task bar does.
    void mapTopPanel(int width, uint32_t height)
    {
        dock = xcb_generate_id(user->raw());
        xcb_create_window(user->raw(), XCB_COPY_FROM_PARENT, dock, user->root(), 0, 0, uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t type = user->atom(Atom::netWmWindowTypeDock);
        xcb_change_property(user->raw(), XCB_PROP_MODE_REPLACE, dock, user->atom(Atom::netWmWindowType), XCB_ATOM_ATOM, 32, 1, &type);
        const uint32_t strut[4] = {0, 0, height, 0};
        xcb_change_property(user->raw(), XCB_PROP_MODE_REPLACE, dock, intern("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
        const uint32_t partial[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, uint32_t(width - 1), 0, 0};
        xcb_change_property(user->raw(), XCB_PROP_MODE_REPLACE, dock, intern("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                            partial);
        xcb_map_window(user->raw(), dock);
        user->flush();
    }

    xcb_window_t dock = XCB_NONE;
};

TEST_F(SessionOnX11, TheLogsFirstLineNamesTheBuildsOwnVersion)
{
    ASSERT_TRUE(startVelmor());
    const QString log = velmorLog();
    const QString line = QStringLiteral("[Velmor] %1 (").arg(QStringLiteral(VELMOR_TEST_VERSION));
    const qsizetype at = log.indexOf(line);
    ASSERT_GE(at, 0) << log.left(2000).toStdString();
    EXPECT_EQ(log.left(at).count(u'\n'), 0) << "not the first line:\n" << log.left(2000).toStdString();
    EXPECT_TRUE(log.mid(at).section(u'\n', 0, 0).contains(QStringLiteral(") running on the X11 desktop display=")));
}

// The main window and the drop monitor are placed again on this notification: a panel that takes
// an edge of the screen is a change of the work area, and taking it away is another.
TEST_F(SessionOnX11, APanelTakingAnEdgeAndLeavingAgainIsAnnouncedEachTime)
{
    ASSERT_TRUE(startVelmor());
    const QSize screen = rootSize();
    ASSERT_FALSE(screen.isEmpty());
    const auto announced = [this](int visibleHeight, int width) {
        return velmorLog().contains(
            QStringLiteral("[X11Screens] screens changed: 0,0 %1x%2 visible 0,0 %1x%3").arg(width).arg(rootSize().height()).arg(visibleHeight));
    };
    mapTopPanel(screen.width(), 40);
    EXPECT_TRUE(waitUntil(QStringLiteral("the smaller work area is announced"),
                          [&] { return announced(screen.height() - 40, screen.width()); },
                          [this] { return velmorLog().right(800); }));
    xcb_destroy_window(user->raw(), dock);
    dock = XCB_NONE;
    user->flush();
    EXPECT_TRUE(waitUntil(QStringLiteral("the whole screen is announced again"),
                          [&] { return announced(screen.height(), screen.width()); },
                          [this] { return velmorLog().right(800); }));
}

} // namespace

} // namespace velmor::x11::endtoend
