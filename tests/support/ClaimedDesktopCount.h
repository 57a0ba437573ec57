#pragma once
// Writes a desktop count on the root, as any X11 client may, and writes back the count the window
// manager had set when it goes. X11 tests only. Header only.

#include "platform/x11/Atoms.h"
#include "platform/x11/Connection.h"

#include <cstdint>

namespace velmor::test {

class ClaimedDesktopCount {
public:
    explicit ClaimedDesktopCount(x11::Connection& connection)
        : connection(connection), countAtom(connection.atom(x11::Atom::netNumberOfDesktops)),
          real(connection.property(connection.requestProperty(connection.root(), countAtom, XCB_ATOM_CARDINAL)).cardinal().value_or(4))
    {
    }
    ~ClaimedDesktopCount() { claim(real); }
    ClaimedDesktopCount(const ClaimedDesktopCount&) = delete;
    ClaimedDesktopCount& operator=(const ClaimedDesktopCount&) = delete;

    void claim(uint32_t count)
    {
        xcb_change_property(connection.raw(), XCB_PROP_MODE_REPLACE, connection.root(), countAtom, XCB_ATOM_CARDINAL, 32, 1, &count);
        connection.flush();
    }
    // The count the window manager had set.
    uint32_t original() const { return real; }

private:
    x11::Connection& connection;
    xcb_atom_t countAtom;
    uint32_t real;
};

} // namespace velmor::test
