/*
 * Places children in a grid by their index alone: cellAt turns an index into a row and column, and
 * childAtRowCol goes back. Both work with count_, the given number of rows or columns, which must
 * stay at least 1. The size queries and layout feed the shown cells into Tracks, which keeps the
 * largest size per column or row. All adding must be finished before spread shares out the room,
 * and positions are read after that. Focus moves walk the same grid cell by cell.
 */
#include "gui/widgets/matrix.h"

#include <algorithm>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/toolkit/space_share.h"
#include "gui/widgets/layout_axis.h"

namespace {

// The columns, or the rows. One of size 0 takes no spacing either.
class Tracks {
 public:
  explicit Tracks(int spacing) : spacing_(spacing) {}

  void add(size_t index, int size, bool may_grow = false) {
    if (index >= tracks_.size()) tracks_.resize(index + 1);
    Track& track = tracks_[index];
    track.span.size = std::max(track.span.size, size);
    // One child that may not grow holds the whole track back, since the flag starts true and
    // nothing turns it on again.
    track.grows &= may_grow;
  }

  int length() const {
    int total = 0;
    for (const Track& track : tracks_) total += stride(track);
    // Sizes 10, 0 and 20 with a spacing of 4 give 14 + 0 + 24, less the one trailing gap, so 34.
    // With no sized track there is no gap to take off, and the length must be 0, not -4.
    return total == 0 ? 0 : total - spacing_;
  }

  void spread(UiSpan room) {
    UiSpaceShare shares;
    // What the growing tracks share is their own sizes plus the room left over. With sizes 30, 20
    // and 40, a spacing of 5, the last two growing and a room of 120, the length is 100, so spare
    // goes from 20 to 80.
    int spare = room.size - length();
    for (const Track& track : tracks_) {
      if (!track.grows) continue;
      shares.add(track.span.size);
      spare += track.span.size;
    }
    for (Track& track : tracks_) {
      track.span.start = room.start;
      if (track.span.size == 0) continue;
      if (track.grows) track.span.size = shares.take(track.span.size, spare);
      room.start += track.span.size + spacing_;
    }
  }

  UiSpan operator[](size_t index) const { return tracks_[index].span; }

 private:
  struct Track {
    UiSpan span;
    bool grows = true;
  };

  int stride(const Track& track) const {
    return track.span.size == 0 ? 0 : track.span.size + spacing_;
  }

  const int spacing_;
  std::vector<Track> tracks_;
};

// A cell knows no fixed positions; such a child is centred.
UiSpan alignInCell(const UiWindow& child, const UiLayoutAxis& axis, int size, UiSpan cell) {
  return axis.isFixed(child) ? UiSpan{cell.centered(size), size} : axis.align(child, size, cell);
}

bool isSettable(int count) { return count >= 1 && count < UiMatrix::kMostLines; }

}  // namespace

UI_DEFINE_CLASS(UiMatrix, UiPacker, on<&UiMatrix::onFocusMove>(SEL_FOCUS_UP),
                on<&UiMatrix::onFocusMove>(SEL_FOCUS_DOWN),
                on<&UiMatrix::onFocusMove>(SEL_FOCUS_LEFT),
                on<&UiMatrix::onFocusMove>(SEL_FOCUS_RIGHT));

UiMatrix::UiMatrix(UiComposite* parent, int count, uint32_t options, const UiRectangle& bounds,
                   const UiPadding& padding, int h_spacing, int v_spacing)
    : UiPacker(parent, options, bounds, padding, h_spacing, v_spacing),
      count_(std::clamp(count, 1, kMostLines)) {}

void UiMatrix::setNumRows(int count) {
  if (!isSettable(count))
    uifatal("%s::setNumRows: bad number of rows specified.\n", getClassName());
  if (!byColumns()) count_ = count;
}

void UiMatrix::setNumColumns(int count) {
  if (!isSettable(count)) {
    uifatal("%s::setNumColumns: bad number of columns specified.\n", getClassName());
  }
  if (byColumns()) count_ = count;
}

int UiMatrix::linesFilled() const {
  // Rounds up, so a line begun counts as filled: 7 shown children with a count of 3 make (7 + 2) /
  // 3 = 3 lines.
  return (static_cast<int>(shownCells().size()) + count_ - 1) / count_;
}

// With a count of 3, index 7 is row 2, column 1 by columns, and row 1, column 2 by rows.
UiMatrix::Cell UiMatrix::cellAt(int index, UiWindow* child) const {
  if (byColumns()) return {child, index / count_, index % count_};
  return {child, index % count_, index / count_};
}

std::vector<UiMatrix::Cell> UiMatrix::shownCells() const {
  std::vector<Cell> cells;
  int index = 0;
  for (UiWindow* child : children()) {
    if (child->shown()) cells.push_back(cellAt(index, child));
    // Hidden children advance the index too, or those after them would slide into other cells.
    ++index;
  }
  return cells;
}

UiWindow* UiMatrix::childAtRowCol(int row, int column) const {
  const int within = byColumns() ? column : row;
  const int line = byColumns() ? row : column;
  // Without the upper bound on `within`, a step past the end of a line would land in the next one.
  // Row 2, column 1 of 3 columns is index 7, but column 3 would be index 9, the start of row 3.
  if (within < 0 || within >= count_ || line < 0) return nullptr;
  return childAtIndex(line * count_ + within);
}

int UiMatrix::getDefaultWidth() {
  const UiChildWidths widths(*this);
  Tracks columns(h_spacing_);
  for (const Cell& cell : shownCells()) columns.add(cell.column, widths.counted(*cell.child));
  return columns.length() + insets().horizontal();
}

int UiMatrix::getDefaultHeight(int width) {
  const int inner = width - insets().horizontal();
  const UiChildHeights heights(*this, inner);
  Tracks rows(v_spacing_);
  for (const Cell& cell : shownCells()) rows.add(cell.row, heights.of(*cell.child, inner));
  return rows.length() + insets().vertical();
}

void UiMatrix::layout() {
  const UiRectangle room = contentArea();
  const UiChildWidths widths(*this);
  const UiChildHeights heights(*this, room.w);
  const std::vector<Cell> cells = shownCells();

  Tracks columns(h_spacing_);
  Tracks rows(v_spacing_);
  for (const auto& [child, row, column] : cells) {
    const int width = widths.of(*child, room.w);
    columns.add(column, width, child->hasOption(LAYOUT_FILL_COLUMN));
    rows.add(row, heights.of(*child, width), child->hasOption(LAYOUT_FILL_ROW));
  }
  // Rows were measured with each child at its own width, before the columns grow here.
  columns.spread(uiColumns(room));
  rows.spread(uiRows(room));

  for (const auto& [child, row, column] : cells) {
    // A filling child takes the cell's final size; another keeps its own and is aligned in the
    // cell. The height is asked for again because the width may have changed.
    const int width = kUiAxisX.fills(*child) ? columns[column].size : widths.of(*child, room.w);
    const int height = kUiAxisY.fills(*child) ? rows[row].size : heights.of(*child, width);
    child->place(uiRectangleOf(alignInCell(*child, kUiAxisX, width, columns[column]),
                               alignInCell(*child, kUiAxisY, height, rows[row])));
  }
  setFlag(FLAG_DIRTY, false);
}

bool UiMatrix::onFocusMove(const UiMessage& message) {
  const UiMessageType type = message.type();
  const bool forwards = type == SEL_FOCUS_DOWN || type == SEL_FOCUS_RIGHT;
  if (!getFocus()) return forwards ? onFocusNext(message) : onFocusPrev(message);

  Cell cell = cellAt(indexOfChild(getFocus()), getFocus());
  // A reference into `cell`, so that each step of the loop changes the row or the column that the
  // next lookup uses.
  int& moving = type == SEL_FOCUS_UP || type == SEL_FOCUS_DOWN ? cell.row : cell.column;
  do {
    moving += forwards ? 1 : -1;
    cell.child = childAtRowCol(cell.row, cell.column);
  } while (cell.child && !offerFocus(*cell.child, message));
  return cell.child != nullptr;
}

void UiMatrix::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(count_);
}

void UiMatrix::load(UiStream& stream) {
  UiPacker::load(stream);
  stream.load(count_);
  // The stream may hold any number, and a count of 0 would divide by zero in cellAt.
  count_ = std::clamp(count_, 1, kMostLines);
}
