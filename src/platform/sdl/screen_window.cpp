/*
 * Draws each picture it is given into a desktop window and maps window points back to picture
 * pixels. A change of picture size goes through Resize, which opens, resizes or closes the window;
 * the picture is then scaled into PictureArea. ToScreen uses that same area, so pointer positions
 * agree with what is drawn.
 */
#include "platform/sdl/screen_window.h"

#include <algorithm>
#include <cstdio>

namespace platform::sdl {
namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The surface borrows the pixels, so the picture must outlive it.
Surface Wrap(Picture& picture) {
  return {SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height,
                                             32, picture.width * sizeof(uint32_t),
                                             SDL_PIXELFORMAT_XRGB8888),
          SDL_FreeSurface};
}

// Whole multiples stay sharp; other sizes are smoothed, or strokes would differ in width.
void Stretch(SDL_Surface& source, SDL_Surface& target, SDL_Rect area) {
  // The linear stretch needs equal pixel formats; where it is ruled out or fails, the scaled blit
  // draws instead.
  const bool smoothed = area.w % source.w != 0 && source.format->format == target.format->format &&
                        SDL_SoftStretchLinear(&source, nullptr, &target, &area) == 0;
  if (!smoothed) SDL_BlitScaled(&source, nullptr, &target, &area);
}

}  // namespace

void ScreenWindow::Show(Picture picture) {
  if (picture.width != width_ || picture.height != height_) Resize(picture.width, picture.height);
  if (!window_) return;
  const Surface source = Wrap(picture);
  // Fetched for each picture, since resizing the window invalidates its surface.
  SDL_Surface* target = SDL_GetWindowSurface(window_.get());
  if (!source || target == nullptr) return;
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  Stretch(*source, *target, PictureArea());
  SDL_UpdateWindowSurface(window_.get());
}

void ScreenWindow::Resize(int width, int height) {
  // Stored even if no window opens, so a failure is not retried and reported again for each
  // picture of the same size.
  width_ = width;
  height_ = height;
  if (width == 0) return window_.reset();
  if (window_) return SDL_SetWindowSize(window_.get(), width, height);
  // Copying one picture does not need OpenGL, with its threads and its start-up time.
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  window_.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width, height, SDL_WINDOW_RESIZABLE));
  if (!window_)
    std::fprintf(stderr, "%s: cannot open a window: %s\n", title_.c_str(), SDL_GetError());
}

SDL_Rect ScreenWindow::PictureArea() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  // A 640x480 picture in a 1000x480 window gets min(1000, 640) by min(480, 750), with bars of 180
  // at the sides. The floor of 1 keeps ToScreen from dividing by zero.
  const int fitted_width = std::max(std::min(width, height * width_ / height_), 1);
  const int fitted_height = std::max(std::min(height, width * height_ / width_), 1);
  return {(width - fitted_width) / 2, (height - fitted_height) / 2, fitted_width, fitted_height};
}

SDL_Point ScreenWindow::ToScreen(SDL_Point point) const {
  if (!window_) return point;
  const SDL_Rect area = PictureArea();
  return {(point.x - area.x) * width_ / area.w, (point.y - area.y) * height_ / area.h};
}

}  // namespace platform::sdl
