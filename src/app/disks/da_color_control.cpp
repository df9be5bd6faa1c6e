/*
 * Ties one colour well to one entry of the process-wide colour table. A pick in the well goes
 * through onWell into CvDaBrowser::setColor; the row takes a new colour from the table when the
 * UPDATE_COLORS bit reaches it. From create to destroy the row is also attached to the browser it
 * was given, by one SEL_CREATE and one SEL_DESTROY message.
 */
#include "app/disks/da_color_control.h"

#include "gui/widgets/label.h"
#include "texts/disk_views.h"

UI_DEFINE_CLASS(CvDaColorControl, UiHorizontalFrame,
                on<&CvDaColorControl::onWell>(SEL_COMMAND, CvDaColorControl::ID_WELL),
                on<&CvDaColorControl::onWell>(SEL_CHANGED, CvDaColorControl::ID_WELL));

namespace {

constexpr UiPadding kPadding{2, 2, 2, 2};

}  // namespace

UiString CvDaColorControl::caption(int kind) {
  switch (kind) {
    case CvDaBrowser::COLOR_PRIMARY:
      return texts::kColorPrimary;
    case CvDaBrowser::COLOR_LOGICAL:
      return texts::kColorLogical;
    case CvDaBrowser::COLOR_UNALLOC:
      return texts::kColorUnallocated;
    case CvDaBrowser::COLOR_UNSUPPORTED:
      return texts::kColorUnsupported;
    default:
      return texts::kColorVolume;
  }
}

CvDaColorControl::CvDaColorControl(UiComposite* parent, Processor::AutoRef<CvDaBrowser> owner,
                                   int kind, uint32_t options)
    : UiHorizontalFrame(parent, options, {}, {}, 4, 4), owner_(std::move(owner)), kind_(kind) {
  // A kind outside the table, such as -1, becomes COLOR_UNSUPPORTED before it serves as an index.
  if (kind_ < 0 || kind_ >= CvDaBrowser::COLOR_COUNT) kind_ = CvDaBrowser::COLOR_UNSUPPORTED;
  setFlag(FLAG_CHANGE_UPDATES);
  // The caption takes the room, so that the wells of a legend stand in one column.
  new UiLabel(this, caption(kind_), nullptr,
              JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_CENTER_Y | LAYOUT_RIGHT, {}, kPadding);
  well_ = new UiColorWell(this, CvDaBrowser::getColor(kind_), this, ID_WELL, LAYOUT_CENTER_Y, {},
                          kPadding);
}

void CvDaColorControl::create() {
  UiHorizontalFrame::create();
  // attached_ keeps the two messages paired: a repeated create sends nothing, and destroy answers
  // just a create that was sent.
  if (owner_ && !attached_) {
    send(owner_.get(), SEL_CREATE, 0);
    attached_ = true;
  }
}

void CvDaColorControl::destroy() {
  if (owner_ && attached_) {
    send(owner_.get(), SEL_DESTROY, 0);
    attached_ = false;
  }
  UiHorizontalFrame::destroy();
}

UiResult CvDaColorControl::onWell(const UiMessage& message) {
  CvDaBrowser::setColor(kind_, static_cast<UiColor>(message.integer()));
  return 1;
}

void CvDaColorControl::processPendingChanges(uint32_t bits) {
  if (bits & CvDaBrowser::UPDATE_COLORS) well_->setRGBA(CvDaBrowser::getColor(kind_));
  UiHorizontalFrame::processPendingChanges(bits);
}
