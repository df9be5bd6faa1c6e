// A strip of controls that wraps when it is too short. It docks at a side of its dry dock, or
// floats in its wet dock, a shell; either may be missing. A UiToolbarGrip among its children drags
// it.
#pragma once

#include "gui/toolkit/axis.h"
#include "gui/widgets/packer.h"

// The side is the bar's own LAYOUT_SIDE_ hint: at the left and the right it is a column.
class UiToolbar : public UiPacker {
  UI_CLASS(UiToolbar);

 public:
  enum : UiMessageId {
    ID_UNDOCK = ID_FIRST_OWN,
    ID_DOCK_TOP,  // these four in the order of the sides
    ID_DOCK_BOTTOM,
    ID_DOCK_LEFT,
    ID_DOCK_RIGHT,
    ID_TOOLBARGRIP,  // the message of a grip whose target is the bar
    ID_LAST,
  };
  static constexpr uint32_t kDefaultOptions = LAYOUT_SIDE_TOP | LAYOUT_FILL_X;
  static constexpr UiPadding kDefaultPadding{3, 3, 2, 2};

  explicit UiToolbar(UiComposite* parent, uint32_t options = kDefaultOptions,
                     const UiRectangle& bounds = {}, const UiPadding& padding = kDefaultPadding,
                     int horizontal_spacing = 0, int vertical_spacing = 0);
  // The parent becomes the dry dock.
  UiToolbar(UiComposite* parent, UiComposite* floating_shell, uint32_t options = kDefaultOptions,
            const UiRectangle& bounds = {}, const UiPadding& padding = kDefaultPadding,
            int horizontal_spacing = 0, int vertical_spacing = 0);

  bool isDocked() const { return getParent() != wet_dock_; }
  void setDryDock(UiComposite* dock);
  void setWetDock(UiComposite* dock);
  uint32_t getDockingSide() const { return options_ & LAYOUT_SIDE_MASK; }
  // The bar keeps its alignment as it turns.
  void setDockingSide(uint32_t side);

  // Behind the sibling `after`, or first for null; without it, next to the dock's main content.
  virtual void dock(uint32_t side, std::optional<UiWindow*> after = std::nullopt);
  virtual void undock();

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getWidthForHeight(int height) override;
  void layout() override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiToolbar() = default;

 private:
  // A child and its size, as if the bar were a row.
  struct Item {
    UiWindow* window;
    UiPoint size;
  };

  // Where the bar goes if a drag ends now.
  struct Destination {
    UiRectangle outline;  // on the screen
    bool docks = false;
    uint32_t side = 0;
    UiWindow* after = nullptr;
  };

  static UiAxis axisOf(uint32_t side) { return {side >= LAYOUT_SIDE_LEFT}; }
  UiAxis axis() const { return axisOf(getDockingSide()); }
  int spacing(UiAxis along) const { return along.vertical ? getVSpacing() : getHSpacing(); }
  std::vector<Item> items(UiAxis along, int width) const;
  static int thickest(const std::vector<Item>& items);
  int wrappedThickness(UiAxis along, int length);
  void linkBeforeContent();

  UiRectangle outlineAtSide(uint32_t side, const UiRectangle& free_area, UiPoint position);
  Destination destinationOf(UiPoint position);
  UiPoint draggedPosition(const UiMessage& message) const;
  void invertOutline();

  void onCmdUndock() { undock(); }
  void onUpdUndock(const UiMessage& message);
  void onCmdDock(const UiMessage& message) { dock(message.id() - ID_DOCK_TOP); }
  void onUpdDock(const UiMessage& message);
  void onBeginDrag();
  void onDragged(const UiMessage& message);
  void onEndDrag(const UiMessage& message);

  UiComposite* dry_dock_ = nullptr;
  UiComposite* wet_dock_ = nullptr;
  Destination destination_;
};
