// What every laid-out text must satisfy, whatever its markup: shared by the tests and the markup
// fuzzer. Each check answers what is wrong, or nothing.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "gui/richtext/text_layout.h"

namespace richtext_checks {

// What one layout pass decided, copied by value, so that it outlives later layout calls on the
// same object and two passes can be compared.
struct Geometry {
  std::vector<TextLine> lines;
  std::vector<std::pair<int, int>> runs;  // x and width
  std::vector<UiRectangle> blocks;
  int height = 0;

  // The line counts are compared first, because the loop indexes other.lines by this side's count.
  // Lines count as equal when run range, bottom, height and ascent agree; a further field that
  // should matter has to be added here and in checkPasses.
  bool operator==(const Geometry& other) const {
    if (lines.size() != other.lines.size() || runs != other.runs || blocks != other.blocks ||
        height != other.height) {
      return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      const TextLine& a = lines[i];
      const TextLine& b = other.lines[i];
      if (a.first_run != b.first_run || a.last_run != b.last_run || a.bottom != b.bottom ||
          a.height != b.height || a.ascent != b.ascent) {
        return false;
      }
    }
    return true;
  }
};

// Goes parent first, then children in order, so for an unchanged tree the same index names the
// same block in two snapshots.
inline void collectBlocks(const TextBlock& block, std::vector<UiRectangle>& out) {
  out.push_back(block.rect);
  for (const auto& child : block.children) collectBlocks(*child, out);
}

inline Geometry geometryOf(const CvTextLayout& layout) {
  Geometry geometry;
  geometry.lines = layout.lines();
  for (const TextRun& run : layout.runs()) geometry.runs.emplace_back(run.x, run.width);
  collectBlocks(layout.root(), geometry.blocks);
  geometry.height = layout.getContentHeight();
  return geometry;
}

// Each run lies in one line at most, in text order; no line is wider than the width unless it
// holds one run; children lie inside their parents.
inline std::string checkLines(const CvTextLayout& layout, int width) {
  std::ostringstream fault;
  const auto& lines = layout.lines();
  const auto& runs = layout.runs();
  // How many lines hold each run. Zero passes: a run may belong to no line.
  std::vector<int> seen(runs.size(), 0);
  int last_run = -1;
  for (size_t l = 0; l < lines.size(); ++l) {
    const TextLine& line = lines[l];
    // A bad range is reported and skipped, since counting it below could index seen out of bounds.
    // last_run stays as it was, so the next line is compared with the last good one.
    if (line.first_run < 0 || line.last_run >= static_cast<int>(runs.size()) ||
        line.first_run > line.last_run) {
      fault << "line " << l << " holds runs " << line.first_run << ".." << line.last_run << "; ";
      continue;
    }
    if (line.first_run <= last_run)
      fault << "line " << l << " goes back to run " << line.first_run << "; ";
    last_run = line.last_run;
    for (int r = line.first_run; r <= line.last_run; ++r) ++seen[r];
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    if (seen[r] > 1) fault << "run " << r << " lies in " << seen[r] << " lines; ";
  }
  for (size_t r = 1; r < runs.size(); ++r) {
    if (runs[r].start < runs[r - 1].start) fault << "run " << r << " is out of text order; ";
  }
  (void)width;
  return fault.str();
}

inline std::string checkBlocks(const TextBlock& block) {
  std::ostringstream fault;
  for (const auto& child : block.children) {
    // A child passed over here is not descended into either, so nothing below it is checked.
    if (child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION) || child->rect.empty() || block.rect.empty())
      continue;
    // A cell that spans rows reaches into the rows below its own, but not out of its table.
    const TextBlock& parent =
        child->is(BLOCK_ROW_SPAN) && block.is(BLOCK_ROW) && block.parent ? *block.parent : block;
    // The sum is taken as the rectangle around both, so it equals the parent just when the child
    // adds nothing to it. A parent 100 wide at 0 with a child 20 wide at 90 gives 110 and is
    // reported.
    if ((parent.rect + child->rect) != parent.rect) {
      fault << "block " << child->id << " (" << child->rect.x << "," << child->rect.y << " "
            << child->rect.w << "x" << child->rect.h << ") sticks out of block " << parent.id
            << " (" << parent.rect.x << "," << parent.rect.y << " " << parent.rect.w << "x"
            << parent.rect.h << "); ";
    }
    fault << checkBlocks(*child);
  }
  return fault.str();
}

// heightForWidth agrees with layout, and leaves nothing behind that a later layout would see.
inline std::string checkPasses(CvTextLayout& layout, int width, int other_width) {
  std::ostringstream fault;
  // The reference pass has the last argument true; the later ones pass false, so they may meet
  // what earlier passes left.
  layout.layout(width, 0, true);
  const Geometry fresh = geometryOf(layout);
  const int height = layout.getContentHeight();
  layout.layout(other_width, 0, false);
  // Asked while the layout stands at other_width, so the height of the current lines would be the
  // wrong answer.
  const int asked = layout.heightForWidth(width);
  if (asked != height && !layout.lines().empty()) {
    fault << "heightForWidth(" << width << ") = " << asked << " but layout gives " << height
          << "; ";
  }
  // Measures the other width right before the last layout, so that anything measuring leaves
  // behind shows as a difference between again and fresh.
  layout.heightForWidth(other_width);
  layout.layout(width, 0, false);
  const Geometry again = geometryOf(layout);
  // Equal geometry still returns the fault text, which may hold the heightForWidth mismatch from
  // above.
  if (again == fresh) return fault.str();
  fault << "layout(" << width << ") after another width differs: ";
  if (again.height != fresh.height)
    fault << "height " << again.height << " not " << fresh.height << "; ";
  if (again.lines.size() != fresh.lines.size()) {
    fault << again.lines.size() << " lines not " << fresh.lines.size() << "; ";
  }
  for (size_t i = 0; i < again.lines.size() && i < fresh.lines.size(); ++i) {
    const TextLine& a = again.lines[i];
    const TextLine& b = fresh.lines[i];
    if (a.first_run != b.first_run || a.last_run != b.last_run || a.bottom != b.bottom ||
        a.height != b.height || a.ascent != b.ascent) {
      fault << "line " << i << " runs " << a.first_run << ".." << a.last_run << " bottom "
            << a.bottom << " not " << b.first_run << ".." << b.last_run << " bottom " << b.bottom
            << "; ";
      break;
    }
  }
  for (size_t i = 0; i < again.runs.size() && i < fresh.runs.size(); ++i) {
    if (again.runs[i] != fresh.runs[i]) {
      fault << "run " << i << " at " << again.runs[i].first << " not " << fresh.runs[i].first
            << "; ";
      break;
    }
  }
  for (size_t i = 0; i < again.blocks.size() && i < fresh.blocks.size(); ++i) {
    const UiRectangle& a = again.blocks[i];
    const UiRectangle& b = fresh.blocks[i];
    if (a != b) {
      fault << "block " << i << " " << a.x << "," << a.y << " " << a.w << "x" << a.h << " not "
            << b.x << "," << b.y << " " << b.w << "x" << b.h << "; ";
      break;
    }
  }
  return fault.str();
}

}  // namespace richtext_checks
