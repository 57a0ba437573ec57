#pragma once

namespace velmor {

// How captured frame buffers become images: without colour management and without keeping
// intermediate buffers, so a live frame costs one conversion and leaves nothing cached. One for the
// whole program (AppWindowSwitcher::sharedCIContext()); made once and only read afterwards, so any
// thread may use it.
//
// FIXME: the conversion itself comes with the thumbnail capture; this is the context it runs in.
struct ImageConversionContext {
    bool colorManaged = false;        // no working colour space
    bool cachesIntermediates = false;
};

} // namespace velmor
