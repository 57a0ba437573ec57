#pragma once

namespace velmor::screens {

// The system font's designs: the ordinary one, a serif, a rounded and a monospaced face.
enum class FontDesign { standard, serif, rounded, monospaced };

} // namespace velmor::screens
