#include "app/disks/resizer.h"

#include <algorithm>

#include "app/disks/engine_turn.h"
#include "engine/core/da_api.h"
#include "gui/toolkit/font.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"

namespace {

uint32_t Get(DaId id) { return da_api_get(id); }
bool ContextFilled() { return Get(DaId::is_context_filled) != 0; }

// A change from outside and a step of our own both read everything back.
constexpr uint32_t kReadBack = 0x411;

}  // namespace

UI_DEFINE_CLASS(CvDaResizer, CvFollowBox);

CvDaResizer::CvDaResizer(UiComposite* parent, UiObject* target, UiMessageId message,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : CvFollowBox(parent, target, message, options, bounds, padding) {
  enableChangeUpdates();
}

CvDaResizer::~CvDaResizer() = default;

void CvDaResizer::create() {
  acquirePieces(getApp());
  CvFollowBox::create();
}

void CvDaResizer::destroy() {
  CvFollowBox::destroy();
  releasePieces(getApp());
  held_.reset();
  cache_.reset();
}

void CvDaResizer::layout() {
  CvFollowBox::layout();
  // A repaint may lay the window out again while it reads the engine.
  if (!reading_ && !daEngineElsewhere(getApp()) && ContextFilled()) {
    reading_ = true;
    processPendingChanges(kReadBack);
    CvFollowBox::layout();
    reading_ = false;
  }
  setFlag(FLAG_DIRTY, false);
}

int CvDaResizer::getDefaultHeight(int) {
  UiFont* font = getFont();
  return 2 * (font ? font->getFontHeight() : 0) + 24;
}

void CvDaResizer::processPendingChanges(uint32_t mask) {
  if (daEngineElsewhere(getApp())) {
    pending_changes_ |= mask;
    return;
  }
  if (mask & CvBrowser::UPDATE_ROOT) {
    // A partition that the context plans has no holder on the disk yet, but it is selected.
    if (da_api_get(DaId::holder)) {
      auto object = Query<DaProcessor::BrowserItem>(DaProcessor::CreateRegionObject());
      auto item = std::make_unique<CvDaBrowserItem>(std::move(object));
      if (!held_ || !held_->isSame(*item)) held_ = std::move(item);
    }
  }
  if ((mask & (CvDaBrowser::UPDATE_COLORS | CvBrowser::UPDATE_RESELECT)) && held_) {
    cache_.reset();
    color_ =
        CvDaBrowser::getColor(CvDaBrowser::isPartition(*held_) && CvDaBrowser::isPrimary(*held_)
                                  ? CvDaBrowser::COLOR_PRIMARY
                                  : CvDaBrowser::COLOR_LOGICAL);
    unit_ = 1;
    const uint32_t free_begin = Get(DaId::free_begin);
    const uint32_t full_begin = Get(DaId::full_begin);
    // The engine counts the table's track of a first partition as its own.
    const uint32_t begin = full_begin > free_begin ? full_begin - free_begin : 0;
    place(Get(DaId::free_size), begin, begin + Get(DaId::full_size), Get(DaId::minimum),
          Get(DaId::maximum));
    update();
  }
}

bool CvDaResizer::readBack() {
  if (!ContextFilled()) return false;
  processPendingChanges(kReadBack);
  return true;
}

bool CvDaResizer::setStart(int64_t begin) {
  da_api_set(DaId::begin, uint32_t(Get(DaId::free_begin) + uint64_t(begin) * unit_));
  return readBack();
}

bool CvDaResizer::setEnd(int64_t end) {
  if (end <= int64_t(getStart())) end = int64_t(getStart()) + 1;
  da_api_set(DaId::size, uint32_t((uint64_t(end) - getStart()) * unit_));
  return readBack();
}

bool CvDaResizer::setLength(uint32_t length) {
  da_api_set(DaId::size, uint32_t(uint64_t(length) * unit_));
  return readBack();
}

bool CvDaResizer::applyPosition() {
  da_api_set(DaId::begin, uint32_t(Get(DaId::free_begin) + uint64_t(getStart()) * unit_));
  processPendingChanges(kReadBack);
  return true;
}

void CvDaResizer::drawBox(UiDC& dc, const UiRectangle& box) {
  if (!held_) return CvFollowBox::drawBox(dc, box);
  if (cache_ && (cache_->getWidth() != box.w || cache_->getHeight() != box.h)) cache_.reset();
  CvDaHolderLook look;
  look.font = getFont();
  look.color = color_;
  drawHolderBlock(*held_, dc, cache_, look, box);
}
