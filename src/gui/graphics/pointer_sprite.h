// Which cursor is the pointer, and when it is on the screen.
#pragma once

class GrCursor;

// The pointer is shown only between the start of the mouse and its stop.
void grEnablePointerSprite(bool enabled);
// Follows the mouse, unless somebody is drawing; then it catches up when that ends. Never blocks.
void grMovePointerSprite();
// Takes the pointer off the screen until another cursor is set.
void grForgetPointerCursor();
// The same, if the pointer shows `cursor`.
void grReleasePointerCursor(const GrCursor& cursor);
