// How a browsed item wants to be drawn. The numbers index tables that belong to the views.

#pragma once

#include "framework/object/interface.h"

namespace Processor {

class IconInterface : public Iface<IconInterface, 0x98D0AE10> {
 public:
  // The meaning of `mode` is agreed between the model and those who show it; 0 is the usual icon.
  virtual int GetIcon(int mode) = 0;
  // 0 for none.
  virtual int GetOverlayIcon() = 0;
};

class ColorInterface : public Iface<ColorInterface, 0xA0E68610> {
 public:
  virtual int GetColor() = 0;
};

}  // namespace Processor
