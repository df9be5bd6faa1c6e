// The bits of a window's options that all classes share. Higher ones belong to each class.
#pragma once

#include <cstdint>

// Layout hints: the side of a packer,
inline constexpr uint32_t LAYOUT_SIDE_TOP = 0;
inline constexpr uint32_t LAYOUT_SIDE_BOTTOM = 0x1;
inline constexpr uint32_t LAYOUT_SIDE_LEFT = 0x2;
inline constexpr uint32_t LAYOUT_SIDE_RIGHT = 0x3;
inline constexpr uint32_t LAYOUT_SIDE_MASK = 0x3;
// or, in a matrix, what stretches;
inline constexpr uint32_t LAYOUT_FILL_COLUMN = 0x1;
inline constexpr uint32_t LAYOUT_FILL_ROW = 0x2;
// the alignment, where "fix" is both bits and so also the mask;
inline constexpr uint32_t LAYOUT_LEFT = 0;
inline constexpr uint32_t LAYOUT_RIGHT = 0x4;
inline constexpr uint32_t LAYOUT_CENTER_X = 0x8;
inline constexpr uint32_t LAYOUT_FIX_X = 0xC;
inline constexpr uint32_t LAYOUT_TOP = 0;
inline constexpr uint32_t LAYOUT_BOTTOM = 0x10;
inline constexpr uint32_t LAYOUT_CENTER_Y = 0x20;
inline constexpr uint32_t LAYOUT_FIX_Y = 0x30;
// and the size.
inline constexpr uint32_t LAYOUT_IGNORE_WIDTH = 0x80;  // counts as 0 in the parent's default width
inline constexpr uint32_t LAYOUT_FIX_WIDTH = 0x100;
inline constexpr uint32_t LAYOUT_FIX_HEIGHT = 0x200;
inline constexpr uint32_t LAYOUT_FILL_X = 0x400;
inline constexpr uint32_t LAYOUT_FILL_Y = 0x800;
inline constexpr uint32_t LAYOUT_FILL = LAYOUT_FILL_X | LAYOUT_FILL_Y;
inline constexpr uint32_t LAYOUT_HINT_MASK = 0xFBF;

inline constexpr uint32_t FRAME_NONE = 0;
inline constexpr uint32_t FRAME_SUNKEN = 0x1000;
inline constexpr uint32_t FRAME_RAISED = 0x2000;
inline constexpr uint32_t FRAME_THICK = 0x4000;
inline constexpr uint32_t FRAME_LINE = FRAME_SUNKEN | FRAME_RAISED;
inline constexpr uint32_t FRAME_GROOVE = FRAME_THICK;
inline constexpr uint32_t FRAME_NORMAL = FRAME_SUNKEN | FRAME_THICK;
inline constexpr uint32_t FRAME_RIDGE = FRAME_LINE | FRAME_THICK;
inline constexpr uint32_t FRAME_STYLE_MASK = 0x7000;

// Of containers.
inline constexpr uint32_t PACK_UNIFORM_HEIGHT = 0x8000;
inline constexpr uint32_t PACK_UNIFORM_WIDTH = 0x10000;
inline constexpr uint32_t PACK_MASK = PACK_UNIFORM_HEIGHT | PACK_UNIFORM_WIDTH;
