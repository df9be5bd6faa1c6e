/*
 * Shows disks as a stack of lines of equal height, in which a header block is followed by blocks
 * for the disk's regions. groupKey, acceptItem, createGroup, createItem and populateEmpty turn
 * browser items into lines and blocks, tied together by the disk handle. layout() then sizes the
 * lines, and a line divides its width with daRegionWidths, by region length but with room kept for
 * texts. While daEngineElsewhere() answers true, clicks and the keys that act on blocks are
 * swallowed and pending changes are put off, but scrolling goes on.
 */
#include "app/disks/da_graph_view.h"

#include <algorithm>
#include <utility>

#include "app/disks/engine_turn.h"
#include "gui/base/event.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/scrollbar.h"
#include "operations/model/regions.h"

UI_DEFINE_CLASS(CvDaGraphViewLine, CvBrowserViewGroup);
// clang-format off
UI_DEFINE_CLASS(CvDaGraphView, CvBrowserView,
    on<&CvDaGraphView::onMotion>(SEL_MOTION, 0),
    on<&CvDaGraphView::onPointerPress>(SEL_LEFTBUTTONPRESS, 0),
    on<&CvDaGraphView::onPointerRelease>(SEL_RIGHTBUTTONRELEASE, 0),
    on<&CvDaGraphView::onKeyPress>(SEL_KEYPRESS, 0),
    on<&CvDaGraphView::onKeyRelease>(SEL_KEYRELEASE, 0),
    on<&CvDaGraphView::onQueryTip>(SEL_UPDATE, CvBrowserView::ID_TIP_QUERY),
    on<&CvDaGraphView::onDisplayChanged>(SEL_DISPLAY_CHANGED, 0));
// clang-format on

using Processor::Query;

namespace {

// The keys that a modifier turns from picking into a command.
constexpr uint32_t kPickBlockers = 0x4 | 0x8;
constexpr uint32_t kSpace = 0x20;

// The model object of a block.
template <class Face>
Processor::AutoRef<Face> faceOf(const CvBrowserItem* item) {
  // A null item, or one of another class, fails the cast and gives null, as does an object without
  // the face asked for. Callers therefore use the result as a type test.
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(item);
  return da ? Query<Face>(da->object()) : nullptr;
}

// The widths that the blocks' texts ask for, raised step by step while the room holds them.
std::vector<int> TextRooms(std::span<const RegionRoom> regions, int room) {
  // Worked example: two regions with texts {40, 100} and {40, 60} in a room of 130 start at 24
  // each, 48 taken. Step 0 raises both by 16, to 80. Step 1 would need 60 + 20 more, 160 in all,
  // so the cheaper raise goes first: the second region gets 60, and the first stays at 40.
  const int least = CvDaGraphHolderItem::kMinWidth;
  std::vector<int> given(regions.size(), least);
  int64_t taken = least * static_cast<int64_t>(regions.size());
  size_t steps = 0;
  for (const RegionRoom& region : regions) steps = std::max(steps, region.texts.size());
  for (size_t step = 0; step < steps; ++step) {
    std::vector<std::pair<int, size_t>> raises;
    int64_t more = 0;
    for (size_t index = 0; index < regions.size(); ++index) {
      if (step >= regions[index].texts.size()) continue;
      // Clamped at 0 so that a text narrower than what the block already has never takes width
      // back.
      const int raise = std::max(regions[index].texts[step] - given[index], 0);
      raises.emplace_back(raise, index);
      more += raise;
    }
    if (taken + more <= room) {
      for (const auto& [raise, index] : raises) given[index] += raise;
      taken += more;
      continue;
    }
    // The whole step does not fit, so the smallest raises go first, to give as many blocks as
    // possible their fuller text. The stable sort lets equal raises go in line order.
    std::ranges::stable_sort(raises, {}, &std::pair<int, size_t>::first);
    for (const auto& [raise, index] : raises) {
      if (taken + raise > room) break;
      given[index] += raise;
      taken += raise;
    }
    // Once a step falls short no later one is tried, so a block never gets a fuller text before
    // its neighbours were offered the plainer one. If the least widths alone exceed the room,
    // nothing is raised at all.
    break;
  }
  return given;
}

}  // namespace

// ---- Lines.

int CvDaGraphViewLine::getDefaultWidth() {
  // The header's measured width plus the least width of each region block: below this the view
  // scrolls instead of squeezing the line.
  int width = 0;
  for (CvTerminal* child : children()) width += child->getDefaultWidth();
  return width;
}

void CvDaGraphViewLine::layout() {
  const std::vector<CvTerminal*>& blocks = children();
  if (blocks.empty()) return;
  const int width = getWidth();
  const int height = getHeight();
  int x = 0;
  size_t first_region = 0;
  // The header is recognised by being the first child and holding a disk. It keeps its own default
  // width and takes no part in the sharing.
  auto* header = dynamic_cast<CvBrowserViewItem*>(blocks.front());
  if (header && CvDaBrowser::isDisk(*header->item())) {
    const int header_width = blocks.front()->getDefaultWidth();
    blocks.front()->position(0, 0, header_width, height);
    x = header_width;
    first_region = 1;
  }
  std::vector<RegionRoom> regions;
  for (size_t index = first_region; index < blocks.size(); ++index) {
    auto* block = dynamic_cast<CvDaGraphViewItem*>(blocks[index]);
    regions.push_back(block ? RegionRoom{block->sizeWeight(), block->textWidths()} : RegionRoom{});
  }
  // A line without a header shares one least width more, which its last block gives back.
  const int shared = width - x + (first_region == 0 ? CvDaGraphHolderItem::kMinWidth : 0);
  const std::vector<int> widths = daRegionWidths(regions, shared);
  for (size_t index = first_region; index < blocks.size(); ++index) {
    // The last block takes whatever is left up to the line's right edge, which absorbs the pixels
    // lost when the shares are cut to whole numbers.
    const int block_width = index + 1 < blocks.size() ? widths[index - first_region] : width - x;
    blocks[index]->position(x, 0, block_width, height);
    x += block_width;
  }
  flags_ &= ~NODE_LAYOUT;
}

// Divides `room` by weight, with no block below its text width. Example: weights 10 and 30, room
// 200, text widths 80 and 24. The first pass has 152 to spread over 40, so the shares are 62 and
// 138. 62 is under 80, so the first block is held at 80, and the second pass gives the other 24 +
// 96 = 120.
std::vector<int> daRegionWidths(std::span<const RegionRoom> regions, int room) {
  const int least = CvDaGraphHolderItem::kMinWidth;
  const size_t count = regions.size();
  const std::vector<int> given = TextRooms(regions, room);
  int64_t needed = 0;
  for (const int width : given) needed += width;
  // With nothing to spare the text widths are final, and their sum may exceed the room. Past this
  // point they add up to less than the room, so the amount to spread below stays positive.
  if (needed >= room) return given;
  std::vector<int> widths(count, least);
  std::vector<char> held(count, 0);
  // Holding a block takes width from the others, which may push one of them under its own text
  // width, so the shares are worked out afresh. A repeat needs a newly held block, and none is
  // released, so the loop ends.
  for (bool again = true; again;) {
    again = false;
    int64_t left = room;
    uint64_t total = 0;
    int64_t sharing = 0;
    for (size_t index = 0; index < count; ++index) {
      if (held[index]) {
        left -= given[index];
      } else {
        total += regions[index].weight;
        ++sharing;
      }
    }
    // Regions of no length share nothing: each gets what it was given and the last the rest.
    const double scale =
        total == 0 ? 0.0 : static_cast<double>(left - least * sharing) / static_cast<double>(total);
    for (size_t index = 0; index < count; ++index) {
      if (held[index]) continue;
      // Everyone starts from the least width and the weight divides only what lies above it, so a
      // tiny region beside a huge one stays visible.
      const double share = static_cast<double>(regions[index].weight) * scale + least;
      if (share < given[index]) {
        held[index] = 1;
        again = true;
      }
      widths[index] = static_cast<int>(share);
    }
  }
  for (size_t index = 0; index < count; ++index) {
    if (held[index]) widths[index] = given[index];
  }
  return widths;
}

// ---- The view.

CvDaGraphView::CvDaGraphView(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser,
                             uint32_t options)
    : CvBrowserView(parent, std::move(browser), options) {
  UiApp* app = getApp();
  font_ = app ? app->getNormalFont() : nullptr;
  enable();
  if (app) setBackColor(app->getBaseColor());
}

CvDaGraphView::~CvDaGraphView() = default;

void CvDaGraphView::create() {
  if (isCreated()) return;
  if (font_) font_->create();
  // The pieces must be acquired before the mark is chosen, because piece() answers null while no
  // view holds them. A mark image set beforehand is kept.
  acquirePieces(getApp());
  if (!markImage()) {
    setMarkImage(piece((getOptions() & DAGRAPH_CROSS_MARK) ? PIECE_CROSS : PIECE_CHECK));
  }
  CvBrowserView::create();
}

void CvDaGraphView::destroy() {
  // Read before the base class destroys the window, so that the share is given back only by a view
  // that was created and thus took one.
  const bool created = isCreated();
  CvBrowserView::destroy();
  if (created) releasePieces(getApp());
}

int CvDaGraphView::lineHeight() const {
  const int font_height = font_ ? font_->getFontHeight() : 0;
  // Room for the two text lines of a block; without a font only the fixed extra remains.
  return 2 * font_height + kLineExtra;
}

const CvBrowserItem* CvDaGraphView::folderItem() { return browser().getRoot(); }

uint32_t CvDaGraphView::groupKey(const CvBrowserItem& item) {
  // A region answers the handle of its disk and a disk its own, so both lead to the same line.
  // populateEmpty relies on this to see that a disk already has one.
  if (const auto region = faceOf<DaProcessor::DiskSpace>(&item)) return region->GetDiskHandle();
  if (const auto disk = faceOf<DaProcessor::Disk>(&item)) return disk->GetHandle();
  return kNoGroup;
}

CvBrowserViewGroup* CvDaGraphView::createGroup(uint32_t key, const CvBrowserItem& item) {
  auto* line = new CvDaGraphViewLine(this, key);
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(&item);
  // The header is made at once, before any region block joins the line, because the line's layout
  // looks for it at the front. The disk is cloned since the block takes ownership of its item. An
  // item without a parent gives a line with no header.
  if (const CvBrowserItem* disk = da ? da->getParentItem() : nullptr) {
    makeItem(daBrowser(), line, disk->clone());
  }
  return line;
}

CvBrowserViewItem* CvDaGraphView::createItem(CvBrowserViewGroup* group,
                                             std::unique_ptr<CvBrowserItem> item) {
  return makeItem(daBrowser(), group, std::move(item));
}

bool CvDaGraphView::acceptItem(const CvBrowserItem& item) {
  // Disks are refused here: they enter the view as headers, through createGroup or populateEmpty.
  if (!CvDaBrowser::isPartition(item) && !CvDaBrowser::isFreeSpace(item) &&
      !CvDaBrowser::isUnsupportedRegion(item)) {
    return false;
  }
  return browser().isVisible(item);
}

bool CvDaGraphView::populateEmpty(const CvBrowserItem* item) {
  // Gives a disk with no line yet one that holds just its header. Null, an item that is no disk,
  // and a disk whose line exists all answer false and change nothing.
  const auto disk = item ? faceOf<DaProcessor::Disk>(item) : nullptr;
  if (!disk || findGroupByKey(disk->GetHandle())) return false;
  auto* line = new CvDaGraphViewLine(this, disk->GetHandle());
  makeItem(daBrowser(), line, item->clone());
  refreshGroup(*line);
  recalc();
  return true;
}

std::vector<CvDaGraphViewItem*> CvDaGraphView::blocks() const {
  std::vector<CvDaGraphViewItem*> found;
  for (CvBrowserViewGroup* line : groups()) {
    for (CvTerminal* child : line->children()) {
      if (auto* block = dynamic_cast<CvDaGraphViewItem*>(child)) found.push_back(block);
    }
  }
  return found;
}

void CvDaGraphView::layoutLines() {
  const int width = getContentWidth();
  const int height = lineHeight();
  int y = 0;
  for (CvBrowserViewGroup* line : groups()) {
    // The position comes first, since the line's layout divides the width it has just been given.
    line->position(0, y, width, height);
    line->layout();
    y += height;
  }
}

void CvDaGraphView::layout() {
  // The line width depends on whether the vertical bar is shown, and the base layout decides that
  // after the lines are placed. If the bar came or went, the lines are laid out again at the new
  // width; the limit of two passes keeps a bar that flips each time from looping forever.
  for (int pass = 0; pass < 2; ++pass) {
    const bool had_bar = verticalScrollbar() && verticalScrollbar()->shown();
    layoutLines();
    CvBrowserView::layout();
    const bool has_bar = verticalScrollbar() && verticalScrollbar()->shown();
    if (had_bar == has_bar) break;
  }
  if (horizontalScrollbar()) horizontalScrollbar()->setLine(kScrollStep);
}

int CvDaGraphView::getDefaultWidth() {
  int width = 0;
  for (CvBrowserViewGroup* line : groups()) width = std::max(width, line->getDefaultWidth());
  return width;
}

int CvDaGraphView::getDefaultHeight(int width) {
  int height = getContentHeight();
  // A bar shown always, or because the lines are wider, takes its height below them.
  const bool bar =
      !hasOption(HSCROLLBAR_NEVER) && (hasOption(HSCROLLBAR_ALWAYS) || getDefaultWidth() > width);
  if (bar && horizontalScrollbar()) height += horizontalScrollbar()->getDefaultHeight(-1);
  return height;
}

int CvDaGraphView::getContentWidth() {
  int width = getViewportWidth();
  if (verticalScrollbar() && verticalScrollbar()->shown()) {
    width -= verticalScrollbar()->getDefaultWidth();
  }
  // Never narrower than the widest line's least width. With a viewport of 400 and a bar of 15,
  // lines that need 300 get 385, while lines that need 450 get 450 and scroll sideways.
  return std::max(width, getDefaultWidth());
}

int CvDaGraphView::getContentHeight() { return static_cast<int>(groups().size()) * lineHeight(); }

void CvDaGraphView::processPendingChanges(uint32_t bits) {
  // The blocks keep what they were drawn from until the worker gives the engine back.
  if (daEngineElsewhere(getApp())) {
    // The bits are added to those already waiting, so several changes put off in a row are all
    // remembered.
    pending_changes_ |= bits;
    return;
  }
  if (bits & CvDaBrowser::UPDATE_COLORS) {
    for (CvDaGraphViewItem* block : blocks()) {
      // Blocks that acceptItem refuses, such as disk headers, keep their colour. For the others
      // setColor throws the old rendering away.
      if (acceptItem(*block->item())) block->setColor(daBrowser().itemColor(*block->item()));
    }
  }
  CvBrowserView::processPendingChanges(bits);
}

// ---- Messages.

UiResult CvDaGraphView::onMotion(const UiMessage& /*message*/) { return 1; }

// A click picks a block and the context menu runs commands: both wait for the engine.
UiResult CvDaGraphView::onPointerPress(const UiMessage& message) {
  return daEngineElsewhere(getApp()) ? 1 : onLeftPress(message);
}

UiResult CvDaGraphView::onPointerRelease(const UiMessage& message) {
  return daEngineElsewhere(getApp()) ? 1 : onRightRelease(message);
}

bool CvDaGraphView::runCommand(UiMessageId command) {
  UiObject* handler = browser().getCommandHandler();
  // False means that there is no handler or that it declined; the key handler then reports the key
  // as unhandled.
  if (!handler) return false;
  return handler->handle(this, uiSelector(SEL_COMMAND, command), nullptr) != 0;
}

void CvDaGraphView::moveCurrent(int direction, uint32_t code, uint32_t state) {
  Position candidate = currentNeighbour(direction);
  // A candidate that may not be current is passed over for the next one beyond it.
  for (int guard = 0; !candidate.end && guard < 100000; ++guard) {
    // A position without a block ends the search, and so does the edge of the view; the current
    // block then stays as it was. The guard bounds the walk should the neighbours ever form a
    // circle.
    CvBrowserViewItem* node = itemObject(candidate);
    if (node && isEnabled(*node)) {
      setCurrentNode(node, static_cast<int>(code), state);
      return;
    }
    if (!node) break;
    candidate = neighbourPosition(node, direction);
  }
}

UiResult CvDaGraphView::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!UiWindow::isEnabled()) return 0;
  // The target sees the key first and, by handling it, keeps it from everything below.
  if (getTarget() && notify(SEL_KEYPRESS, message.data)) return 1;
  const UiEvent& event = message.event();
  const uint32_t key = event.mainKey();
  const bool scroll_keys = getOptions() & DAGRAPH_KEYS_SCROLL;
  // Moving the current block, picking and the commands wait for the engine; scrolling does not.
  if (daEngineElsewhere(getApp())) {
    const bool arrow =
        key == GrKey::kLeft || key == GrKey::kRight || key == GrKey::kUp || key == GrKey::kDown;
    if ((arrow && !scroll_keys) || key == kSpace || key == GrKey::kDelete ||
        key == GrKey::kInsert) {
      return 1;
    }
  }
  const UiPoint at = getPosition();
  // A missing bar counts as a page of 0, so scrolling in that direction leaves the position
  // unchanged, yet the key still counts as handled.
  const int page_x = horizontalScrollbar() ? horizontalScrollbar()->getPage() : 0;
  const int page_y = verticalScrollbar() ? verticalScrollbar()->getPage() : 0;
  switch (key) {
    case GrKey::kLeft:
      if (scroll_keys) {
        UiScrollArea::setPosition(at.x - page_x, at.y);
      } else {
        moveCurrent(DIR_LEFT, event.code, event.state);
      }
      return 1;
    case GrKey::kRight:
      if (scroll_keys) {
        UiScrollArea::setPosition(at.x + page_x, at.y);
      } else {
        moveCurrent(DIR_RIGHT, event.code, event.state);
      }
      return 1;
    case GrKey::kUp:
      // When arrows scroll, Up and Down share the code of the page keys and move by a whole page.
      if (!scroll_keys) {
        moveCurrent(DIR_UP, event.code, event.state);
        return 1;
      }
      [[fallthrough]];
    case GrKey::kPageUp:
      UiScrollArea::setPosition(at.x, at.y + page_y);
      return 1;
    case GrKey::kDown:
      if (!scroll_keys) {
        moveCurrent(DIR_DOWN, event.code, event.state);
        return 1;
      }
      [[fallthrough]];
    case GrKey::kPageDown:
      UiScrollArea::setPosition(at.x, at.y - page_y);
      return 1;
    case kSpace:
      if (currentItem() && !event.has(kPickBlockers)) {
        // The clone lives through the call, even if activating the item replaces the current one.
        const std::unique_ptr<CvBrowserItem> picked = currentItem()->clone();
        browser().activateItem(*picked, static_cast<int>(event.code), event.state, true);
        return 1;
      }
      return runCommand(ID_DELETE_COMMAND) ? 1 : 0;
    case GrKey::kDelete:
      return runCommand(ID_DELETE_COMMAND) ? 1 : 0;
    case GrKey::kInsert:
      return runCommand(ID_INSERT_COMMAND) ? 1 : 0;
    default:
      return 0;
  }
}

UiResult CvDaGraphView::onKeyRelease(const UiMessage& message) {
  const uint32_t key = message.event().mainKey();
  // Releases of Left and Right stop here and do not reach the base class; other keys pass on.
  if (key == GrKey::kLeft || key == GrKey::kRight) return 1;
  return UiComposite::onKeyRelease(message);
}

UiResult CvDaGraphView::onQueryTip(const UiMessage& message) {
  if (!hasFlag(FLAG_HINT) || !message.sender) return 0;
  const std::optional<PointerState> pointer = getCursorPosition();
  if (!pointer) return 0;
  // The pointer is in window coordinates but blocks lie in content coordinates, so a scrolled view
  // would otherwise find the wrong block. Over a gap the answer is 0 and no tip is set.
  const UiPoint content = windowToContent(pointer->point);
  auto* block = dynamic_cast<CvDaGraphViewItem*>(root().nodeAt(content.x, content.y));
  if (!block) return 0;
  UiString tip = block->tooltipText();
  command(message.sender, ID_SETSTRINGVALUE, &tip);
  return 1;
}

UiResult CvDaGraphView::onDisplayChanged(const UiMessage& message) {
  // The cached images were rendered for the old display. Dropping them makes the next repaint
  // render each block anew.
  for (CvDaGraphViewItem* block : blocks()) block->dropCachedImage();
  return UiWindow::onDisplayChanged(message);
}
