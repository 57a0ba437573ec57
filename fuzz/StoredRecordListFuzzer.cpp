// The JSON record lists kept in the user defaults (launcher apps, ignored apps, exclusion rules and
// drafts, a draft pasted from the clipboard), as outside input: a hand-edited, older or newer
// defaults file reaches these decoders. Beside "no crash", every list that decodes must survive a
// save and a load unchanged, or a save would lose what the user stored.

#include "support/FuzzWorld.h"

#include "launcher/DockApp.h"
#include "services/GlobalIgnoredApp.h"
#include "services/StoredRecordList.h"
#include "services/SwitcherSettings.h"
#include "services/WindowExclusionDraft.h"
#include "services/WindowExclusionRule.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace velmor;

template <class T>
void decodeAndRoundTrip(const QByteArray& bytes, const char* what)
{
    const auto decoded = StoredRecordList::decode<T>(bytes);
    if (!decoded) return;
    const QByteArray saved = StoredRecordList::encode(*decoded);
    const auto reloaded = StoredRecordList::decode<T>(saved);
    if (!reloaded || *reloaded != *decoded) {
        std::fprintf(stderr, "a list of %s did not survive a save and a load:\n%s\n", what, saved.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzWorld::shared();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    decodeAndRoundTrip<DockApp>(bytes, "launcher apps");
    decodeAndRoundTrip<GlobalIgnoredApp>(bytes, "ignored apps");
    decodeAndRoundTrip<WindowExclusionRule>(bytes, "exclusion rules");
    decodeAndRoundTrip<WindowExclusionDraft>(bytes, "exclusion drafts");
    auto pasted = SwitcherSettings::decodeExclusionDrafts(QString::fromUtf8(bytes));
    (void)pasted;
    return 0;
}
