// The standard graphics modes of a PC.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t kTextMode = 3;

struct VideoMode {
  uint16_t number = kTextMode;
  int width = 0;
  int height = 0;
  int depth = 0;

  // The others are the VGA BIOS's own.
  constexpr bool IsVesa() const { return number > 0xFF; }
  constexpr bool IsPlanar() const { return depth == 4; }
};

inline constexpr VideoMode kVideoModes[] = {
    {0x0D, 320, 200, 4},     {0x0E, 640, 200, 4},     {0x10, 640, 350, 4},
    {0x12, 640, 480, 4},     {0x13, 320, 200, 8},     {0x100, 640, 400, 8},
    {0x101, 640, 480, 8},    {0x103, 800, 600, 8},    {0x105, 1024, 768, 8},
    {0x107, 1280, 1024, 8},  {0x10D, 320, 200, 15},   {0x10E, 320, 200, 16},
    {0x10F, 320, 200, 24},   {0x110, 640, 480, 15},   {0x111, 640, 480, 16},
    {0x112, 640, 480, 24},   {0x113, 800, 600, 15},   {0x114, 800, 600, 16},
    {0x115, 800, 600, 24},   {0x116, 1024, 768, 15},  {0x117, 1024, 768, 16},
    {0x118, 1024, 768, 24},  {0x119, 1280, 1024, 15}, {0x11A, 1280, 1024, 16},
    {0x11B, 1280, 1024, 24}, {0x120, 1600, 1200, 8},  {0x121, 1600, 1200, 15},
    {0x122, 1600, 1200, 16}};

}  // namespace platform
