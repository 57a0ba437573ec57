#pragma once
#include <cstdint>
#include <optional>

namespace velmor {

// How carefully a window-server capture is scaled: high adds the high-quality capture option (unless
// lightweight) and scales with Lanczos. `setting` is resolved from "screenshotQuality" at each call.
enum class CaptureQuality : uint8_t { low = 0, medium = 1, high = 2, setting = 3 };

constexpr uint8_t rawValue(CaptureQuality quality) { return static_cast<uint8_t>(quality); }
inline std::optional<CaptureQuality> captureQualityFromRaw(uint8_t raw)
{
    if (raw > 3) return std::nullopt;
    return static_cast<CaptureQuality>(raw);
}

// `setting` → "高" high, "中" or absent medium, anything else low; other levels as they are.
CaptureQuality resolvedCaptureQuality(CaptureQuality quality);

} // namespace velmor
