// The light nodes that a browser view draws its content with: leaves and containers inside one
// toolkit window, which they share for painting, input and repaint requests.
//
// A container's children are in stacking order: the first is the front-most for painting and for
// hit tests. A node's place is in its parent's coordinates; the window's root container spans the
// window, and its children stand in content coordinates, which the window's scroll position moves.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "gui/base/geometry.h"
#include "gui/base/object.h"

class UiDC;
class CvContainer;
class CvContainerWindow;

// Eight numbers of the directional neighbour search: the reference's left, right, top and bottom,
// the corridor's left and right, the best distance so far and the best candidate's left edge.
using CvSearchRecord = std::array<int32_t, 8>;

// Whether the ranges [a, b) and [c, d) share a point; ranges that only touch do not.
constexpr bool cvRangesOverlap(int a, int b, int c, int d) {
  return std::max(a, c) < std::min(b, d);
}

// Directions of the neighbour search.
enum CvDirection : int { DIR_LEFT = 0, DIR_RIGHT, DIR_UP, DIR_DOWN };

class CvTerminal : public UiObject {
  UI_CLASS(CvTerminal);

 public:
  enum : uint32_t {
    NODE_LAYOUT = 0x02,  // the layout is stale
    NODE_CREATED = 0x20,
    NODE_STATE = 0x80,  // a state bit of the subclass's, such as a running animation
  };

  CvTerminal() = default;
  explicit CvTerminal(CvContainer* parent);
  explicit CvTerminal(CvContainerWindow* window);
  ~CvTerminal() override;

  // The deepest node at a point of this node's own coordinates; null on a leaf.
  virtual CvTerminal* nodeAt(int /*x*/, int /*y*/) { return nullptr; }
  virtual void create() { flags_ |= NODE_CREATED; }
  virtual void destroy() {}
  virtual int getDefaultWidth() { return 1; }
  virtual int getDefaultHeight() { return 1; }
  virtual void position(int x, int y, int w, int h);
  virtual void moveBy(int dx, int dy);
  // Marks the node, its ancestors and at last the window for layout.
  virtual void recalc();
  virtual void layout() {}
  virtual bool isItem() const { return true; }
  // Between this node's coordinates and the window's.
  virtual UiPoint toWindow(UiPoint point) const;
  virtual UiPoint fromWindow(UiPoint point) const;
  // The node's rectangle in window coordinates, turned so that `direction` becomes up.
  virtual UiRectangle directionRect(int direction) const;
  // Mode 1 narrows the corridor; modes 0 and 2 weigh the node as a candidate: true when it wins.
  virtual bool searchStep(CvSearchRecord& record, int direction, int mode) const;
  bool isBefore(const CvTerminal& other) const { return this < &other; }
  bool isAfter(const CvTerminal& other) const { return this > &other; }
  // `dc`'s origin is the parent's; `rect` is in the parent's coordinates, and so is `region`,
  // what is still to be painted, which the painting takes away from.
  virtual void paint(UiDC& dc, const UiRectangle& rect, UiRegion& region);
  // Paints the window's own background under a rectangle of the node.
  virtual void paintWindowBackground(UiDC& dc, const UiRectangle& rect);

  CvContainer* getParent() const { return parent_; }
  // The window that hosts the node; only asked of attached nodes.
  CvContainerWindow* window() const;
  void update() { updateRect({0, 0, w_, h_}); }
  void updateRect(const UiRectangle& rect);
  // Whether a point of the parent's coordinates lies in the node.
  bool contains(int x, int y) const { return x >= x_ && y >= y_ && x < x_ + w_ && y < y_ + h_; }
  void reparent(CvContainer* container);
  void setStateBit(bool on);
  // Marks the node alone for layout, leaving its ancestors as they are.
  void markForLayout() { flags_ |= NODE_LAYOUT; }
  bool hasFlag(uint32_t flag) const { return flags_ & flag; }
  uint32_t getFlags() const { return flags_; }

  int getX() const { return x_; }
  int getY() const { return y_; }
  int getWidth() const { return w_; }
  int getHeight() const { return h_; }
  UiRectangle bounds() const { return {x_, y_, w_, h_}; }

 protected:
  friend class CvContainer;

  CvContainer* parent_ = nullptr;
  // The toolkit's int geometry: a long list does not wrap.
  int x_ = 0;
  int y_ = 0;
  int w_ = 0;
  int h_ = 0;
  uint32_t flags_ = NODE_LAYOUT;
};

class CvContainer : public CvTerminal {
  UI_CLASS(CvContainer);

 public:
  CvContainer() = default;
  explicit CvContainer(CvContainer* parent) : CvTerminal(parent) {}
  explicit CvContainer(CvContainerWindow* window);
  ~CvContainer() override;

  CvTerminal* nodeAt(int x, int y) override;
  void create() override;
  void destroy() override;
  void recalc() override;
  bool isItem() const override { return false; }
  UiPoint toWindow(UiPoint point) const override;
  UiPoint fromWindow(UiPoint point) const override;
  void paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) override;
  // Fills what no child covers.
  virtual void paintSelf(UiDC& dc, const UiRectangle& rect);
  virtual void moveChildrenBy(int dx, int dy);

  // The container owns its children; these neither make nor delete them.
  void add(CvTerminal* child);
  void remove(CvTerminal* child);
  void insertAfter(CvTerminal* existing, CvTerminal* child);
  void deleteChildren();
  const std::vector<CvTerminal*>& children() const { return children_; }
  // For reordering only: the same pointers, in a new order.
  std::vector<CvTerminal*>& childrenToReorder() { return children_; }

 protected:
  friend class CvContainerWindow;
  friend class CvTerminal;

  std::vector<CvTerminal*> children_;
  CvContainerWindow* window_ = nullptr;
};
