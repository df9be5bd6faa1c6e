/*
 * Derives video timings from a size and a refresh rate. The line count comes first, since the line
 * period that follows from it sets the horizontal blanking and the pixel clock.
 */
#include "gui/graphics/gtf.h"

#include <cmath>

namespace {

constexpr int kCell = 8;                   // pixels
constexpr double kBlankingOffset = 30;     // percent
constexpr double kBlankingGradient = 300;  // percent per millisecond of the line period
constexpr double kSyncAndBackPorchUs = 550;
constexpr double kHorizontalSyncShare = 0.08;
constexpr int kFrontPorchLines = 1;
constexpr int kSyncLines = 3;
constexpr double kUsPerSecond = 1e6;

int roundTo(int unit, double value) {
  return static_cast<int>(std::floor(value / unit + 0.5)) * unit;
}

}  // namespace

GrGtfTiming grComputeGtfTiming(int width, int height, int refresh) {
  // The frame must last longer than the 550 us of sync and back porch, so 1818 Hz is the highest
  // rate accepted; this also keeps the line estimate above zero.
  if (refresh <= 0 || height <= 0 || kUsPerSecond / refresh <= kSyncAndBackPorchUs) return {};
  const double frame_us = kUsPerSecond / refresh;
  const double estimated_line_us = (frame_us - kSyncAndBackPorchUs) / (height + kFrontPorchLines);
  // 640 x 480 at 60 Hz: at about 33.51 us per line, 550 us round to 16 lines, so 480 + 1 + 16 =
  // 497.
  const int lines = height + kFrontPorchLines + roundTo(1, kSyncAndBackPorchUs / estimated_line_us);
  const double line_us = frame_us / lines;

  const int active = roundTo(kCell, width);
  const double duty = kBlankingOffset - kBlankingGradient * line_us / 1000;
  // A multiple of two cells, so that half of it is whole cells: 640 pixels at a duty of 19.94 %
  // give 159.4, hence 160, and a front porch of 80 - 64 = 16.
  const int blank = roundTo(2 * kCell, active * duty / (100 - duty));
  const int total = active + blank;
  const int sync = roundTo(kCell, total * kHorizontalSyncShare);
  return {.horizontal_total = total,
          .horizontal_active = active,
          .horizontal_front_porch = blank / 2 - sync,
          .horizontal_sync = sync,
          .vertical_total = lines,
          .vertical_active = height,
          .vertical_front_porch = kFrontPorchLines,
          .vertical_sync = kSyncLines,
          .pixel_clock_mhz = static_cast<float>(total / line_us),
          .horizontal_khz = static_cast<float>(1000 / line_us),
          .vertical_hz = static_cast<float>(refresh)};
}
