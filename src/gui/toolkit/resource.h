// What owns something in the graphics layer: the resource, the visual and the drawable.
//
// create() makes the back end, needs an open display and does nothing the second time. destroy()
// frees it and keeps the object. detach() lets go of it without a word to the graphics layer.
#pragma once

#include <cstdint>

#include "gui/base/geometry.h"
#include "gui/base/object.h"
#include "gui/graphics/window.h"

class UiApp;

class UiId : public UiObject {
  UI_CLASS(UiId);

 public:
  explicit UiId(UiApp* app = nullptr) : app_(app) {}

  UiApp* getApp() const { return app_; }
  void* getUserData() const { return user_data_; }
  void setUserData(void* data) { user_data_ = data; }

  // Whether the back end exists.
  virtual bool isCreated() const { return false; }
  virtual void create() {}
  virtual void detach() {}
  virtual void destroy() {}

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  UiApp* app_;
  void* user_data_ = nullptr;
};

inline constexpr uint32_t VISUAL_DEFAULT = 0;
inline constexpr uint32_t VISUAL_MONOCHROME = 0x1;
inline constexpr uint32_t VISUAL_ALPHA = 0x12;

// The depth and the colour budget that a drawable is drawn with.
class UiVisual : public UiId {
  UI_CLASS(UiVisual);

 public:
  explicit UiVisual(UiApp* app = nullptr, uint32_t flags = VISUAL_DEFAULT)
      : UiId(app), flags_(flags) {}

  uint32_t getFlags() const { return flags_; }
  // The screen's bits per pixel when the visual was created; 0 before.
  int getDepth() const { return depth_; }
  uint32_t getMaxColors() const { return max_colors_; }
  // Only before create().
  void setMaxColors(uint32_t count);

  bool isCreated() const override { return created_; }
  void create() override;
  void detach() override { created_ = false; }
  void destroy() override { created_ = false; }

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  uint32_t flags_;
  int depth_ = 0;
  uint32_t max_colors_ = 1'000'000;
  bool created_ = false;
};

// A window or an image.
class UiDrawable : public UiId {
  UI_CLASS(UiDrawable);

 public:
  explicit UiDrawable(UiApp* app = nullptr, int width = 1, int height = 1);

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // All of it, in its own coordinates.
  UiRectangle area() const { return {0, 0, width_, height_}; }
  virtual void resize(int width, int height);

  UiVisual* getVisual() const { return visual_; }
  // Only before create(). The visual stays the caller's.
  void setVisual(UiVisual* visual);
  // Null unless created.
  virtual GrWindowContext createContext() { return nullptr; }

  void create() override;
  void detach() override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  int width_;
  int height_;
  UiVisual* visual_ = nullptr;
};
