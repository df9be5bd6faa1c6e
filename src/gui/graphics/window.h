// The window manager: a tree of windows, who owns which pixel, and what must be repainted.
//
// It paints nothing but drop shadows. It keeps the valid region, the part of the screen that is up
// to date, takes out of it what a change uncovers, and hands the rest back as exposures. All calls
// need the display lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "gui/graphics/context.h"
#include "gui/graphics/event.h"
#include "gui/graphics/region.h"

// The caller owns the node and may read it; only the functions below change it.
struct GrWindowNode {
  GrWindowNode() = default;
  GrWindowNode(const GrWindowNode&) = delete;
  GrWindowNode& operator=(const GrWindowNode&) = delete;
  // Leaves the tree silently; grDestroyWindow is the orderly way out.
  ~GrWindowNode();

  void* user_data = nullptr;  // the owner's; it may change it
  GrRect rect;                // on the screen, like the shape and the shadow
  GrRegion shape;
  std::optional<GrRegion> shadow;
  bool shown = false;

  GrWindowNode* parent = nullptr;
  GrWindowNode* first_child = nullptr;  // the topmost
  GrWindowNode* last_child = nullptr;
  GrWindowNode* previous = nullptr;  // the sibling above
  GrWindowNode* next = nullptr;      // the sibling below

  // Stands in for the screen while the window paints what lies under a shadow.
  GrContext* paint_target = nullptr;
  // While this is the current round of exposures, all of the window is known to be invalid.
  uint64_t invalid_in_round = 0;
};

GrWindowNode* grGetRootNode();

// Makes `window` a hidden, topmost child of `parent`. Reports kCreate and kConfigure.
void grCreateWindow(GrWindowNode& window, GrWindowNode& parent, int x, int y, int width, int height,
                    void* user_data);
// Reports kDestroy. Children that are left belong to no tree afterwards.
void grDestroyWindow(GrWindowNode& window);
void grShowWindow(GrWindowNode& window);
void grHideWindow(GrWindowNode& window);
void grRaiseWindow(GrWindowNode& window);
void grLowerWindow(GrWindowNode& window);
// To a position on the screen, with all descendants. Reports kConfigure.
void grMoveWindow(GrWindowNode& window, int x, int y);
// `region` is relative to the window's corner; the rectangle becomes its bounding box. Reports
// kConfigure.
void grSetWindowRegion(GrWindowNode& window, const GrRegion& region);
void grSetWindowShadow(GrWindowNode& window, bool on);
// Keeps the position on the screen, and neither invalidates nor reports anything.
void grReparentWindow(GrWindowNode& window, GrWindowNode& parent);

// The deepest, topmost shown window at a point of the screen; null outside the screen.
GrWindowNode* grWindowAt(int x, int y, bool with_shadows);

// Ask for a repaint of the window's own pixels, those of its children excluded. `rect` and `region`
// are relative to the window's corner.
void grExposeRect(GrWindowNode& window, const GrRect& rect);
void grInvalidateWindowOwn(GrWindowNode& window);
// Also hands every pending exposure to the callback before it returns.
void grExposeRegion(GrWindowNode& window, const GrRegion& region);

// Moves the window's own pixels in `rect` (relative to its corner) by (dx, dy), as far as they are
// visible and up to date, and exposes the rest of `rect`: what the move uncovers, what it would
// have filled from pixels covered or still to be repainted, and what other windows' shadows fall
// on. Exposures that were pending in `rect` move along with the pixels.
void grScrollWindow(GrWindowNode& window, const GrRect& rect, int dx, int dy);

// Takes the next exposure, whose pixels count as painted from then on. With null, only tests.
bool grGetExposeEvent(GrInputEvent* event);

// Releases a window's context, unless it is the borrowed paint target.
struct GrWindowContextRelease {
  bool owned = true;
  void operator()(GrContext* context) const {
    if (owned) std::default_delete<GrContext>()(context);
  }
};
using GrWindowContext = std::unique_ptr<GrContext, GrWindowContextRelease>;

// Contexts whose (0, 0) is the window's corner, good until any window changes. The first draws on
// the window's own visible pixels, the second over its children too.
GrWindowContext grGetWindowContext(GrWindowNode& window);
GrWindowContext grGetSubtreeContext(GrWindowNode& window);
