// What the monitor says about itself.
#include <numeric>

#include "gui/graphics/graphics.h"
#include "gui/graphics/gtf.h"
#include "platform/console/console.h"
#include "runtime/base/byte_reader.h"

namespace {

struct EdidDescriptor {
  static constexpr uint8_t kRangeLimits = 0xFD;

  le16 pixel_clock;  // 0 unless the descriptor is a timing, whose other bytes mean other things
  uint8_t reserved;
  uint8_t tag;
  uint8_t flags;
  uint8_t min_vertical_hz;
  uint8_t max_vertical_hz;
  uint8_t min_horizontal_khz;
  uint8_t max_horizontal_khz;
  uint8_t rest[9];
};
// The struct is laid directly over the monitor's bytes, so its size must match for the four
// descriptors to line up. They take bytes 54 to 125.
static_assert(sizeof(EdidDescriptor) == 18);

constexpr size_t kDescriptorsOffset = 54;
using EdidDescriptors = std::array<EdidDescriptor, 4>;

std::optional<platform::Edid> monitorEdid() {
  platform::Console* console = platform::Console::Attached();
  return console ? console->video().ReadEdid() : std::nullopt;
}

}  // namespace

// Checks the EDID checksum, by which all bytes add up to a multiple of 256. The sum is kept in an
// int, since the initial 0 is one. Without a console or an EDID the answer is false.
bool grReadEdid() {
  const auto edid = monitorEdid();
  return edid && std::accumulate(edid->begin(), edid->end(), 0) % 256 == 0;
}

GrRangeLimits grGetEdidRangeLimits() {
  GrRangeLimits limits;
  const auto edid = monitorEdid();
  if (!edid) return limits;
  for (const EdidDescriptor& descriptor : LoadRecord<EdidDescriptors>(*edid, kDescriptorsOffset)) {
    // A nonzero pixel clock has to rule the entry out, because a timing may happen to hold 0xFD
    // where the tag would be.
    if (descriptor.pixel_clock != 0 || descriptor.tag != EdidDescriptor::kRangeLimits) continue;
    // The loop goes on after a match, so of several range descriptors the last one counts.
    limits = {descriptor.min_horizontal_khz, descriptor.max_horizontal_khz,
              descriptor.min_vertical_hz, descriptor.max_vertical_hz};
  }
  return limits;
}

bool grRefreshSupported(int width, int height, int refresh) {
  const GrRangeLimits limits = grGetEdidRangeLimits();
  const GrGtfTiming timing = grComputeGtfTiming(width, height, refresh);
  // The comparisons are strict: a timing exactly at a limit is refused.
  return timing.horizontal_khz > limits.min_horizontal_khz &&
         timing.horizontal_khz < limits.max_horizontal_khz &&
         timing.vertical_hz > limits.min_vertical_hz && timing.vertical_hz < limits.max_vertical_hz;
}
