#include "gui/graphics/pointer_sprite.h"

#include "gui/graphics/cursor.h"
#include "gui/graphics/event_queue.h"
#include "gui/graphics/screen.h"

namespace {

GrCursor* current_cursor = nullptr;
bool sprite_enabled = false;
int open_brackets = 0;

void grShowPointer() {
  if (!current_cursor || !sprite_enabled) return;
  const GrPoint position = grQueryPointer().position;
  if (current_cursor->box().empty() || current_cursor->position() != position) {
    current_cursor->moveTo(position);
  }
}

void grHidePointer() {
  if (current_cursor) current_cursor->remove();
}

void replaceCursor(GrCursor* cursor) {
  if (cursor == current_cursor) return;
  const GrScreenDraw bracket({});
  grHidePointer();
  current_cursor = cursor;
}

}  // namespace

GrScreenDraw::GrScreenDraw(const GrRegion& region) {
  ++open_brackets;
  if (current_cursor && region.overlaps(current_cursor->box())) grHidePointer();
}

GrScreenDraw::~GrScreenDraw() {
  if (--open_brackets == 0) grShowPointer();
}

void grSetPointerCursor(GrCursor& cursor) { replaceCursor(&cursor); }

void grForgetPointerCursor() { replaceCursor(nullptr); }

void grReleasePointerCursor(const GrCursor& cursor) {
  if (&cursor == current_cursor) grForgetPointerCursor();
}

void grEnablePointerSprite(bool enabled) {
  const GrScreenDraw bracket({});
  grHidePointer();
  sprite_enabled = enabled;
}

void grMovePointerSprite() {
  if (!GrVideoGuard::isFree()) return;
  const GrVideoGuard guard;
  grShowPointer();
}
