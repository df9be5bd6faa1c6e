// A bar in which a box, the interval [start, end) of the range 0 to a total, is moved with the
// mouse and resized by a handle on either side, between a least and a greatest length. The target
// gets SEL_CHANGED while the box is dragged. The disk views derive their resizer from it.
#pragma once

#include <memory>

#include "gui/widgets/frame.h"

class UiCursor;
class UiFont;

inline constexpr uint32_t FOLLOWBOX_RIGHT_HANDLE = 0x100000;  // the end can be dragged
inline constexpr uint32_t FOLLOWBOX_LEFT_HANDLE = 0x200000;   // the start can be dragged
inline constexpr uint32_t FOLLOWBOX_MOVABLE = 0x400000;

class CvFollowBox : public UiFrame {
  UI_CLASS(CvFollowBox);

 public:
  // Where a point lies.
  enum Zone { kLeftHandle, kRightHandle, kInside, kLeftMargin, kRightMargin, kNowhere };
  static constexpr int kHandleWidth = 6;
  static constexpr int kMargin = 10;

  CvFollowBox(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
              const UiRectangle& bounds = {}, const UiPadding& padding = {});
  CvFollowBox();
  ~CvFollowBox() override;

  uint32_t getStart() const { return start_; }
  uint32_t getEnd() const { return end_; }
  uint32_t getTotal() const { return total_; }
  uint32_t getMinimumLength() const { return minimum_; }
  void setTotal(uint32_t total) { total_ = total; }
  // The two limits of the length; a total below their difference grows to it.
  void setLengthLimits(uint32_t minimum, uint32_t maximum);
  int getBoxX() const { return box_x_; }
  int getBoxWidth() const { return box_width_; }
  int getTrackWidth() const { return track_width_; }

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultHeight(int /*width*/) override { return 40; }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // Each answers whether the box changed.
  virtual bool setStart(int64_t value);
  virtual bool setEnd(int64_t value);
  // A dragged start would push the box past the total.
  virtual bool setLength(uint32_t /*length*/) { return false; }
  // Asked when the button is let go.
  virtual bool applyPosition() { return true; }
  virtual int getMinimumBoxPixels() const { return 10; }
  virtual void drawBox(UiDC& dc, const UiRectangle& box);
  virtual void drawLeftMargin(UiDC& dc, const UiRectangle& box);
  virtual void drawRightMargin(UiDC& dc, const UiRectangle& box);
  virtual void drawHandle(UiDC& dc, const UiRectangle& box);
  virtual void drawFreeSpace(UiDC& dc, const UiRectangle& box);
  virtual Zone hitTest(int x, int y) const;
  // Moves what can move: the start, the whole box, or the end.
  virtual void setValue(int64_t value);

  UiResult onMotion(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onCmdSetIntValue(const UiMessage& message);
  UiResult onCmdGetIntValue(const UiMessage& message);
  UiResult onCmdSetIntRange(const UiMessage& message);
  UiResult onCmdGetIntRange(const UiMessage& message);

 protected:
  // Puts the box where its owner says, unclamped: for a derived box that keeps its values
  // elsewhere and reads them back after each step.
  void place(uint32_t total, uint32_t start, uint32_t end, uint32_t minimum, uint32_t maximum);
  UiFont* getFont() const { return font_; }

 private:
  int leftHandle() const { return hasOption(FOLLOWBOX_LEFT_HANDLE) ? kHandleWidth : 0; }
  int rightHandle() const { return hasOption(FOLLOWBOX_RIGHT_HANDLE) ? kHandleWidth : 0; }
  void placeBox();
  void hover(const UiEvent& event);
  bool drag(const UiEvent& event);
  void drawRaisedBlock(UiDC& dc, const UiRectangle& box);

  uint32_t start_ = 10000;
  uint32_t end_ = 15000;
  uint32_t minimum_ = 4000;
  uint32_t maximum_ = 20000;
  uint32_t total_ = 20000;
  int box_x_ = 0;
  int box_width_ = 0;
  int track_width_ = 0;
  int track_x_ = 0;
  int usable_width_ = 0;
  Zone hit_zone_ = kNowhere;
  int grab_offset_ = 0;
  UiColorRef background_;
  std::unique_ptr<UiCursor> move_cursor_;
  UiFont* font_ = nullptr;
};
