// Panes side by side, with bars between them that the user drags. The last pane takes the rest of
// the room. The target gets SEL_CHANGED as the panes change and SEL_COMMAND when a drag ends.
#pragma once

#include "gui/toolkit/axis.h"
#include "gui/toolkit/composite.h"

inline constexpr uint32_t SPLITTER_HORIZONTAL = 0;
inline constexpr uint32_t SPLITTER_VERTICAL = 0x8000;
inline constexpr uint32_t SPLITTER_REVERSED = 0x10000;  // the first pane takes the rest
inline constexpr uint32_t SPLITTER_TRACKING = 0x20000;  // the panes follow during a drag
inline constexpr uint32_t SPLITTER_STYLE_MASK = 0x38000;

class UiSplitter : public UiComposite {
  UI_CLASS(UiSplitter);

 public:
  explicit UiSplitter(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {})
      : UiSplitter(parent, nullptr, 0, options, bounds) {}
  UiSplitter(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options = 0,
             const UiRectangle& bounds = {});

  uint32_t getSplitterStyle() const { return options_ & SPLITTER_STYLE_MASK; }
  void setSplitterStyle(uint32_t style);

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;

  void saveSettings() override;
  bool loadSettings() override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiSplitter() { setFlag(FLAG_SHOWN); }

 private:
  UiAxis axis() const { return {hasOption(SPLITTER_VERTICAL)}; }
  bool reversed() const { return hasOption(SPLITTER_REVERSED); }
  bool tracking() const { return hasOption(SPLITTER_TRACKING); }

  // Between the window's coordinates and those of a plain row that runs towards the stretched pane.
  UiRectangle toRow(const UiRectangle& box) const;
  UiRectangle fromRow(UiRectangle box) const;
  int length() const { return axis().turn(area()).w; }
  int pointerInRow(const UiEvent& event) const;
  std::vector<UiWindow*> panesInRow() const;

  int defaultLength(UiWindow& pane) const;
  int measure(bool along_axis, int (*size)(UiWindow&));
  void placePanes();
  void invertBand();
  void chooseCursor();

  bool onLeftButtonPress(const UiMessage& message);
  bool onLeftButtonRelease(const UiMessage& message);
  bool onMotion(const UiMessage& message);
  UiResult onFocusMove(const UiMessage& message);

  // The pane whose bar is being dragged, that bar's place, and the pointer's offset from it.
  UiWindow* dragged_ = nullptr;
  int split_ = 0;
  int offset_ = 0;
  int bar_size_ = 4;
  uint32_t initial_options_ = 0;
};
