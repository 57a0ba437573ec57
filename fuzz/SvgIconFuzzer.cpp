// SVG icons, as outside input: the bounds check (elements counted with their references followed,
// nesting, the canvas) and, within the bounds, Qt's drawing at an icon's size. A crash is a finding,
// and so is an input that passes the bounds and draws for over a second.

#include "support/FuzzWorld.h"

#include "platform/graphics/IconPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velmor::fuzz::FuzzWorld::shared();
    (void)velmor::graphics::readSvgIcon(velmor::fuzz::bytesOf(data, size), 64);
    return 0;
}
