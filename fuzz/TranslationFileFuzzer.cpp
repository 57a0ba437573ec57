// A translation file ("Localization/<code>.lproj/*.json" beside the binary), as outside input: a
// damaged or hand-edited file reaches the table decoder.

#include "support/FuzzWorld.h"

#include "services/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velmor::fuzz::FuzzWorld::shared();
    auto table = velmor::decodeLocalizationTable(velmor::fuzz::bytesOf(data, size));
    (void)table;
    return 0;
}
