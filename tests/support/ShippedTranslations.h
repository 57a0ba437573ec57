#pragma once

namespace velmor::test {

// Copies the translations the build ships (beside the test binary) into the simulated app bundle's
// resources, so L() answers as it does for the user. Call after the SimEnvironment exists.
void installShippedTranslations();

} // namespace velmor::test
