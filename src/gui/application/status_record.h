// One status notification, which the application applies to the busy dialog and to every
// registered progress display at once (UiCorvaneApp::notify).
#pragma once

#include <cstdint>

#include "runtime/base/string.h"

class UiIcon;
class UiImage;

struct StatusRecord {
  // Which fields count, and what to do with the displays.
  enum Flags : uint32_t {
    kText = 0x1,
    kPercent = 0x2,
    kTitle = 0x4,
    kKeepBar = 0x40,       // without kPercent, leave the bar as it is rather than hide it
    kQuiet = 0x80,         // show no listener, and the busy dialog only once the period has lasted
    kLasted = 0x100,       // the busy period has lasted: the busy dialog may show (and this stays)
    kNoEvents = 0x200,     // run no pending events after applying
    kDialogOnly = 0x1000,  // leave the listeners alone
    kNoDialog = 0x2000,    // never show the busy dialog; while it stays, no busy level is added
    kUnlessNoDialog = 0x4000,  // show the busy dialog unless kNoDialog stays; keeps what stays
    kBusyWorkers = 0x8000,     // long calls on workers begin a busy period
    kIcon = 0x10000,
    kAnimation = 0x20000,  // only without kIcon
    kFrames = 0x40000,     // else 0 frames are passed
    kInterval = 0x80000,   // else 0 is passed
  };

  uint32_t flags = 0;
  int percent = 0;
  Processor::String title;
  Processor::String text;
  UiIcon* icon = nullptr;
  UiImage* strip = nullptr;  // null: the display's own strip
  int frames = 0;
  int interval = 0;  // milliseconds
};
