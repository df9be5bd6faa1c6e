// The desktop window that shows the screen, as large as fits and in its own proportions.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/console/video_adapter.h"

namespace platform::sdl {

class ScreenWindow {
 public:
  explicit ScreenWindow(std::string title) : title_(std::move(title)) {}

  // Opens the window if need be; an empty picture closes it.
  void Show(Picture picture);
  // The pixel of the screen under a point of the window. It may lie outside the screen.
  SDL_Point ToScreen(SDL_Point point) const;

 private:
  void Resize(int width, int height);
  SDL_Rect PictureArea() const;

  std::string title_;
  int width_ = 0;  // Of the screen.
  int height_ = 0;
  std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window_{nullptr, SDL_DestroyWindow};
};

}  // namespace platform::sdl
