// Pointer shapes. No mode has a pointer in hardware, so a cursor draws itself and keeps the pixels
// that it hides.
#pragma once

#include <memory>
#include <optional>

#include "gui/graphics/image.h"
#include "gui/graphics/image_context.h"

// Made for the current mode and of no use after it. Destroying the cursor that is in use takes the
// pointer off the screen.
class GrCursor {
 public:
  GrCursor(const GrCursor&) = delete;
  GrCursor& operator=(const GrCursor&) = delete;
  virtual ~GrCursor() = default;

  // The rest is for the pointer, inside the video guard.

  // What the cursor covers; empty while it is not on the screen.
  const GrRect& box() const { return box_; }
  GrPoint position() const { return full_box_.topLeft() + hot_spot_; }
  // Draws the cursor with its hot spot at `position`, taking it from where it was.
  virtual void moveTo(GrPoint position);
  virtual void remove();

 protected:
  GrCursor(GrImageDesc shape, GrPoint hot_spot);

  // Draws the shape, from its point `from` on, over `rect` of the context's surface.
  virtual void compose(GrContext& context, const GrRect& rect, GrPoint from) const = 0;
  void place(GrPoint position);
  void composeOnScreen(GrContext& screen) const;

  const GrImageDesc shape_;
  GrRect box_;

 private:
  GrRect fullBoxAt(GrPoint position) const;
  void slideTo(GrContext& screen, GrPoint position);
  void restore(GrContext& screen, const GrRect& rect) const;

  const GrPoint hot_spot_;
  GrRect full_box_;  // box_ before it is cut to the screen
  GrImageDesc background_;
  GrImageDesc work_;
  std::unique_ptr<GrContextI> work_context_;
};

// With a mask, `shape` is in the screen's format; without one it has an alpha plane.
std::unique_ptr<GrCursor> grCreateCursor(GrImageDesc shape, std::optional<GrBitmap> mask, int hot_x,
                                         int hot_y);

// The pointer shows this cursor from now on, until the next mode set.
void grSetPointerCursor(GrCursor& cursor);
