#pragma once

namespace velmor {

// The two looks of a dialog's action buttons: the confirming action and the others.
enum class DialogButtonRole { primary, secondary };

} // namespace velmor
