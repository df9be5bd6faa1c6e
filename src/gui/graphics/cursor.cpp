/*
 * Draws the mouse pointer in software: a cursor saves the pixels under its new place, composes its
 * shape over them and puts them back when it moves or goes. box_ is the part on the screen, and
 * full_box_ the uncut rectangle that background_ matches pixel for pixel. moveTo either removes
 * and redraws or, for overlapping places, lets slideTo build the result in work_. Derived classes
 * supply compose, and the planar one also replaces moveTo and remove.
 */
#include "gui/graphics/cursor.h"

#include "gui/graphics/planar_surface.h"
#include "gui/graphics/pointer_sprite.h"
#include "gui/graphics/screen.h"

namespace {

// Enough for the direct operations, which know no clip.
std::unique_ptr<GrContext> directScreenContext() { return grCreateWindowContext({}, {}); }

class GrAlphaCursor final : public GrCursor {
 public:
  GrAlphaCursor(GrImageDesc shape, GrPoint hot_spot) : GrCursor(std::move(shape), hot_spot) {}
  // Done in the derived class, because in ~GrCursor virtual calls would no longer reach its
  // overrides.
  ~GrAlphaCursor() override { grReleasePointerCursor(*this); }

 private:
  void compose(GrContext& context, const GrRect& rect, GrPoint from) const override {
    context.blendImageDirect(rect, &shape_, from.x, from.y, {.over_destination = true});
  }
};

class GrMaskedCursor : public GrCursor {
 public:
  GrMaskedCursor(GrImageDesc shape, GrBitmap mask, GrPoint hot_spot)
      : GrCursor(std::move(shape), hot_spot), mask_(std::move(mask)) {}
  ~GrMaskedCursor() override { grReleasePointerCursor(*this); }

 private:
  void compose(GrContext& context, const GrRect& rect, GrPoint from) const override {
    context.drawMaskedImageDirect(rect, shape_, mask_, from.x, from.y);
  }

  const GrBitmap mask_;
};

// Keeps the hidden pixels in video memory, where the adapter copies all four planes at once.
class GrMaskedCursor4 final : public GrMaskedCursor {
 public:
  using GrMaskedCursor::GrMaskedCursor;
  // Runs ahead of the same call in ~GrMaskedCursor, while a virtual remove still reaches the
  // planar version.
  ~GrMaskedCursor4() override { grReleasePointerCursor(*this); }

  void moveTo(GrPoint position) override {
    // Must precede saveBox, or the old pointer would be saved as background where the boxes
    // overlap.
    remove();
    place(position);
    if (box_.empty() || !planarScreen()) return;
    const GrRect saved = planarScreen()->saveBox(box_);
    composeOnScreen(*directScreenContext());
    // composeOnScreen draws over box_, so the box that restoreBox will need replaces it only
    // afterwards.
    box_ = saved;
  }

  void remove() override {
    if (!box_.empty() && planarScreen()) planarScreen()->restoreBox(box_);
    box_ = {};
  }

 private:
  static GrSurface4* planarScreen() { return dynamic_cast<GrSurface4*>(&grScreenSurface()); }
};

}  // namespace

GrCursor::GrCursor(GrImageDesc shape, GrPoint hot_spot)
    : shape_(std::move(shape)),
      hot_spot_(hot_spot),
      background_(shape_.width(), shape_.height()),
      work_(shape_.width(), shape_.height()),
      work_context_(grContextForImage(work_)) {}

GrRect GrCursor::fullBoxAt(GrPoint position) const {
  return shape_.rect().moved(position - hot_spot_);
}

void GrCursor::place(GrPoint position) {
  // Example: hot spot (4, 4), position (2, 10) and a 16x16 shape give a full box from (-2, 6) to
  // (14, 22). box_ starts at (0, 6), and composeOnScreen skips the first 2 columns of the shape.
  full_box_ = fullBoxAt(position);
  box_ = full_box_.intersected(grScreenRect());
}

void GrCursor::composeOnScreen(GrContext& screen) const {
  compose(screen, box_, box_.topLeft() - full_box_.topLeft());
}

void GrCursor::restore(GrContext& screen, const GrRect& rect) const {
  const GrPoint from = rect.topLeft() - full_box_.topLeft();
  screen.drawImageDirect(rect, background_, from.x, from.y);
}

void GrCursor::remove() {
  if (!box_.empty()) restore(*directScreenContext(), box_);
  box_ = {};
}

void GrCursor::moveTo(GrPoint position) {
  const auto screen = directScreenContext();
  // Without a context for work_ even a short move takes the plain way.
  if (work_context_ && box_.overlaps(fullBoxAt(position))) return slideTo(*screen, position);
  remove();
  place(position);
  screen->readImageDirect(full_box_, background_, 0, 0);
  composeOnScreen(*screen);
}

// A short move. The new box is put together off the screen, so that what the two boxes share is
// never shown without a pointer.
void GrCursor::slideTo(GrContext& screen, GrPoint position) {
  // The strips that the new box uncovers are restored first, while background_ still belongs to
  // the old place.
  GrRegion left_behind(box_);
  left_behind.subtractRect(fullBoxAt(position));
  for (const GrRect& strip : left_behind.rects()) restore(screen, strip);

  const GrRect old_full_box = full_box_;
  place(position);
  screen.readImageDirect(full_box_, work_, 0, 0);
  // The screen copy in work_ still shows the old pointer, so the old background is laid over it.
  // For a move from x = 100 to 103 it goes to column -3.
  work_context_->drawImageDirect(old_full_box.moved(-full_box_.topLeft()), background_, 0, 0);
  // Has to come before compose, or the pointer would be saved as part of the background.
  work_context_->readImageDirect(work_.rect(), background_, 0, 0);
  compose(*work_context_, work_.rect(), {});
  screen.drawImageDirect(full_box_, work_, 0, 0);
}

std::unique_ptr<GrCursor> grCreateCursor(GrImageDesc shape, std::optional<GrBitmap> mask, int hot_x,
                                         int hot_y) {
  const GrPoint hot_spot{hot_x, hot_y};
  if (!mask) return std::make_unique<GrAlphaCursor>(std::move(shape), hot_spot);
  if (grScreenDepth() == 4) {
    return std::make_unique<GrMaskedCursor4>(std::move(shape), std::move(*mask), hot_spot);
  }
  return std::make_unique<GrMaskedCursor>(std::move(shape), std::move(*mask), hot_spot);
}
