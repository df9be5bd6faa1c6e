#include "gui/graphics/exposure.h"

#include <algorithm>
#include <span>

#include "gui/graphics/image.h"
#include "gui/graphics/image_context.h"
#include "gui/graphics/screen.h"

namespace {

constexpr uint8_t kShadowAlpha = 40;

// The complement of the valid region. It is nearly always empty, which makes it the cheaper one to
// keep and to test.
GrRegion exposed;
// Counts the exposures taken, each of which may make a part of any window valid.
uint64_t current_round = 1;
bool painting_under_shadow = false;

bool isWhollyInvalid(const GrWindowNode& window) {
  for (const GrWindowNode* node = &window; node; node = node->parent) {
    if (node->invalid_in_round == current_round) return true;
  }
  return false;
}

// Subtracts the siblings from `first` down to, but not including, `stop`.
void subtractWindows(GrRegion& region, const GrWindowNode* first, const GrWindowNode* stop,
                     bool with_shadows) {
  for (const GrWindowNode* node = first; node != stop && region.notEmpty(); node = node->next) {
    if (!node->shown) continue;
    region.subtract(node->shape);
    if (!with_shadows || !node->shadow || !region.overlaps(node->shadow->bounds())) continue;
    GrRegion shadow = *node->shadow;
    shadow.intersect(node->parent->shape);
    region.subtract(shadow);
  }
}

// What lies under a shadow counts: repainting the shadow lets the window paint there.
void invalidateOwn(const GrWindowNode& window, GrRegion region) {
  if (isWhollyInvalid(window)) return;
  region.intersect(grVisibleRegion(window, {.under_shadows = true}));
  grInvalidateRegion(region);
}

struct WindowPart {
  GrWindowNode* window;
  GrRegion region;
};

// Takes out of `region` all that belongs to the window at its first point.
WindowPart takeWindowPart(GrRegion& region, bool with_shadows) {
  const GrPoint first = region.firstPoint();
  GrWindowNode* window = grWindowAt(first.x, first.y, with_shadows);
  GrRegion part =
      grVisibleRegion(*window, {.own_shadow = with_shadows, .under_shadows = !with_shadows});
  part.intersect(region);
  region.subtract(part);
  return {window, std::move(part)};
}

int64_t areaOf(const GrRect& rect) { return int64_t{rect.width()} * rect.height(); }

// An exposure reaches its window as one rectangle. So that a window is not asked to paint far more
// than is stale (a band uncovered by a scroll and a spot elsewhere, say), the region is handed out
// in pieces whose bounding boxes waste little, the top ones first; the rest waits in `exposed`.
void keepCompactPiece(WindowPart& part) {
  constexpr int64_t kSlack = 64 * 64;
  const std::span<const GrRect> rects = part.region.rects();
  GrRect box = rects.front();
  int64_t covered = areaOf(box);
  for (const GrRect& rect : rects.subspan(1)) {
    const GrRect joined{std::min(box.left, rect.left), std::min(box.top, rect.top),
                        std::max(box.right, rect.right), std::max(box.bottom, rect.bottom)};
    if (areaOf(joined) > 2 * (covered + areaOf(rect)) + kSlack) {
      GrRegion rest = part.region;
      rest.subtractRect(box);
      exposed.unite(rest);
      part.region.intersectRect(box);
      return;
    }
    box = joined;
    covered += areaOf(rect);
  }
}

GrInputEvent exposeEvent(const WindowPart& part) {
  return {.type = GrEventType::kExpose,
          .window = part.window,
          .rect = part.region.moved(-part.window->rect.topLeft()).bounds()};
}

// Sends a window's painting into an image while it lives.
class PaintRedirection {
 public:
  PaintRedirection(GrWindowNode& window, GrContext& target) : window_(window) {
    window_.paint_target = &target;
    painting_under_shadow = true;
  }
  PaintRedirection(const PaintRedirection&) = delete;
  PaintRedirection& operator=(const PaintRedirection&) = delete;
  ~PaintRedirection() {
    window_.paint_target = nullptr;
    painting_under_shadow = false;
  }

 private:
  GrWindowNode& window_;
};

// A context on `image`, which stands for `rect` of the screen, with its (0, 0) at `corner` and
// limited to `region`, both on the screen.
std::unique_ptr<GrContextI> standIn(GrImageDesc& image, const GrRect& rect, GrPoint corner,
                                    const GrRegion& region) {
  auto context = grContextForImage(image);
  context->setBase(corner.x - rect.left, corner.y - rect.top);
  context->setLimitRegion(region.moved(-corner));
  return context;
}

// Lets the windows under a piece of shadow paint off the screen, and shows the result darkened.
void grPaintThroughImage(const GrRegion& region) {
  if (region.empty()) return;
  const GrRect rect = region.bounds();
  GrImageDesc image(rect.width(), rect.height());
  for (GrRegion rest = region; rest.notEmpty();) {
    const WindowPart part = takeWindowPart(rest, /*with_shadows=*/false);
    const auto context = standIn(image, rect, part.window->rect.topLeft(), part.region);
    const PaintRedirection redirection(*part.window, *context);
    grReportEvent(exposeEvent(part));
  }
  const auto shade = standIn(image, rect, {}, region);
  shade->setForeground(kGrBlack);
  shade->blendRegion(region, kShadowAlpha);
  grCreateWindowContext(region, {})->drawImage(rect, image, 0, 0);
}

// Strip by strip, so that the images stay small.
void grPaintShadow(const GrRect& window, GrRegion shadow) {
  const GrRect cast = window.moved({kGrShadowOffset, kGrShadowOffset});
  for (const GrRect& strip : {GrRect{window.right, cast.top, cast.right, window.bottom},
                              GrRect{cast.left, window.bottom, cast.right, cast.bottom}}) {
    GrRegion piece = shadow;
    piece.intersectRect(strip);
    shadow.subtractRect(strip);
    grPaintThroughImage(piece);
  }
  grPaintThroughImage(shadow);
}

GrWindowContext contextFor(const GrWindowNode& window, GrVisibility visibility) {
  return GrWindowContext(
      grCreateWindowContext(grVisibleRegion(window, visibility), window.rect.topLeft()).release());
}

}  // namespace

GrRegion grVisibleRegion(const GrWindowNode& window, GrVisibility visibility) {
  GrRegion region = window.shape;
  const bool with_shadows = !visibility.under_shadows;
  if (!visibility.under_children)
    subtractWindows(region, window.first_child, nullptr, with_shadows);
  if (visibility.own_shadow && window.shadow) region.unite(*window.shadow);

  const GrWindowNode* node = &window;
  for (; node->shown && node->parent; node = node->parent) {
    region.intersect(node->parent->shape);
    subtractWindows(region, node->parent->first_child, node, with_shadows);
  }
  return node->shown && node == grGetRootNode() ? region : GrRegion();
}

void grInvalidateRegion(const GrRegion& region) { exposed.unite(region); }

void grInvalidateWindow(GrWindowNode& window) {
  if (isWhollyInvalid(window)) return;
  grInvalidateRegion(
      grVisibleRegion(window, {.own_shadow = true, .under_shadows = true, .under_children = true}));
  window.invalid_in_round = current_round;
}

void grForgetInvalid(GrWindowNode& window) { window.invalid_in_round = 0; }

void grExposeRect(GrWindowNode& window, const GrRect& rect) {
  invalidateOwn(window, GrRegion(rect.moved(window.rect.topLeft())));
}

void grInvalidateWindowOwn(GrWindowNode& window) { invalidateOwn(window, window.shape); }

void grExposeRegion(GrWindowNode& window, const GrRegion& region) {
  invalidateOwn(window, region.moved(window.rect.topLeft()));
  // An exposure delivered now could be painted into the shadow's image and be lost.
  if (painting_under_shadow) return;
  for (GrInputEvent event; grGetExposeEvent(&event);) grReportEvent(event);
}

void grScrollWindow(GrWindowNode& window, const GrRect& rect, int dx, int dy) {
  const GrRect area = rect.moved(window.rect.topLeft());
  const GrPoint by{dx, dy};
  if (area.empty() || by == GrPoint{}) return;
  // Pixels that are all stale, or that are being painted into a stand-in, are not worth moving.
  if (isWhollyInvalid(window) || window.paint_target || painting_under_shadow) {
    return invalidateOwn(window, GrRegion(area));
  }
  GrRegion own = grVisibleRegion(window, {});
  own.intersectRect(area);
  GrRegion fresh = own;
  fresh.subtract(exposed);
  GrRegion moved = fresh.moved(by);
  moved.intersect(own);
  if (moved.notEmpty()) {
    const GrWindowContext context = contextFor(window, {});
    context->copyArea(moved.moved(-by - window.rect.topLeft()), by);
  }
  exposed.subtract(moved);
  GrRegion stale(area);
  stale.subtract(moved);
  invalidateOwn(window, std::move(stale));
}

bool grGetExposeEvent(GrInputEvent* event) {
  exposed.intersectRect(grScreenRect());
  if (exposed.empty() || !grGetRootNode()->shown) return false;
  if (!event) return true;

  WindowPart part = takeWindowPart(exposed, /*with_shadows=*/true);
  keepCompactPiece(part);
  ++current_round;
  GrRegion shadow = part.window->shadow.value_or(GrRegion());
  shadow.intersect(part.region);
  part.region.subtract(shadow);
  *event = exposeEvent(part);
  if (shadow.notEmpty()) grPaintShadow(part.window->rect, std::move(shadow));
  return true;
}

GrWindowContext grGetWindowContext(GrWindowNode& window) {
  if (window.paint_target) return GrWindowContext(window.paint_target, {.owned = false});
  return contextFor(window, {});
}

GrWindowContext grGetSubtreeContext(GrWindowNode& window) {
  return contextFor(window, {.under_shadows = true, .under_children = true});
}
