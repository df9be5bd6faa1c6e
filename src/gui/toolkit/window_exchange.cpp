// The selection, the clipboard, and drag and drop. Data stays with its owner until it is asked for.
#include <algorithm>
#include <cstring>

#include "gui/base/report.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/window.h"

namespace {

struct OriginMessages {
  UiMessageType request;
  UiMessageType gained;
  UiMessageType lost;
};
constexpr OriginMessages kMessages[ORIGIN_COUNT] = {
    {SEL_SELECTION_REQUEST, SEL_SELECTION_GAINED, SEL_SELECTION_LOST},
    {SEL_CLIPBOARD_REQUEST, SEL_CLIPBOARD_GAINED, SEL_CLIPBOARD_LOST},
    {SEL_DND_REQUEST},
};

// Tells the drop target, with the point of the screen also in its own coordinates.
void tellTarget(UiApp& app, UiMessageType type, UiPoint point) {
  UiWindow* target = app.core().drop.target;
  if (!target) return;
  UiEvent event = app.getEventRecord();
  event.type = type;
  event.setRootPoint(point);
  event.setWindowPoint(target->translateFromRoot(point));
  app.send(target, type, 0, &event);
}

}  // namespace

void UiWindow::requireCreated(const char* operation) const {
  if (!isCreated() && !hasFlag(FLAG_CREATED)) {
    uifatal("%s::%s: window has not yet been created.\n", getClassName(), operation);
  }
}

bool UiWindow::acquire(UiDataOrigin origin, std::span<const UiDragType> types,
                       const char* operation) {
  if (!isCreated() && !hasFlag(FLAG_CREATED)) return false;
  if (types.empty()) {
    uifatal("%s::%s: should have at least one type to select.\n", getClassName(), operation);
  }
  UiEvent* event = &getApp()->getEventRecord();
  getApp()->send(core().offers[origin].owner, kMessages[origin].lost, 0, event);
  core().offers[origin] = {this, {types.begin(), types.end()}};
  send(this, kMessages[origin].gained, 0, event);
  return true;
}

bool UiWindow::release(UiDataOrigin origin) {
  if (!owns(origin)) return false;
  send(this, kMessages[origin].lost, 0, &getApp()->getEventRecord());
  core().offers[origin] = {};
  return true;
}

bool UiWindow::acquireSelection(std::span<const UiDragType> types) {
  return acquire(ORIGIN_SELECTION, types, __func__);
}

bool UiWindow::acquireClipboard(std::span<const UiDragType> types) {
  return acquire(ORIGIN_CLIPBOARD, types, __func__);
}

bool UiWindow::releaseSelection() { return release(ORIGIN_SELECTION); }

bool UiWindow::releaseClipboard() { return release(ORIGIN_CLIPBOARD); }

std::optional<std::vector<uint8_t>> UiWindow::getDNDData(UiDataOrigin origin, UiDragType type) {
  requireCreated(__func__);
  UiEvent request = getApp()->getEventRecord();
  request.type = kMessages[origin].request;
  request.dragType = type;
  core().reply.reset();
  getApp()->send(core().offers[origin].owner, request.type, 0, &request);
  return std::exchange(core().reply, std::nullopt);
}

void UiWindow::setDNDData(UiDataOrigin, UiDragType, std::vector<uint8_t> data) {
  requireCreated(__func__);
  core().reply = std::move(data);
}

std::optional<UiString> UiWindow::getDNDText(UiDataOrigin origin, UiDragType type) {
  const auto data = getDNDData(origin, type);
  if (!data) return std::nullopt;
  std::u16string text(data->size() / sizeof(char16_t), u'\0');
  std::copy_n(data->begin(), text.size() * sizeof(char16_t),
              reinterpret_cast<uint8_t*>(text.data()));
  if (text.ends_with(u'\0')) text.pop_back();
  return text;
}

void UiWindow::setDNDText(UiDataOrigin origin, UiDragType type, const UiString& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.text());
  setDNDData(origin, type, {bytes, bytes + (text.length() + 1) * sizeof(char16_t)});
}

std::vector<UiDragType> UiWindow::inquireDNDTypes(UiDataOrigin origin) const {
  return core().offers[origin].types;
}

bool UiWindow::offeredDNDType(UiDataOrigin origin, UiDragType type) const {
  requireCreated(__func__);
  return std::ranges::count(core().offers[origin].types, type) != 0;
}

bool UiWindow::beginDrag(std::span<const UiDragType> types) {
  requireCreated(__func__);
  if (types.empty())
    uifatal("%s::beginDrag: should have at least one type to drag.\n", getClassName());
  if (isDragging()) return false;
  core().offers[ORIGIN_DRAG] = {this, {types.begin(), types.end()}};
  core().drop = {};
  return true;
}

bool UiWindow::handleDrag(int x, int y, UiDragAction action) {
  requireCreated(__func__);
  if (action < DRAG_COPY || action > DRAG_PRIVATE) {
    uifatal("%s::handleDrag: illegal drag action.\n", getClassName());
  }
  if (!isDragging()) return false;

  UiAppCore::Drop& drop = core().drop;
  UiWindow* target = UiApp::windowOfNode(grWindowAt(x, y, /*with_shadows=*/false));
  if (target != drop.target) {
    tellTarget(*getApp(), SEL_DND_LEAVE, {x, y});
    drop = {.target = target, .suggested = action, .quiet_area = {x, y, 1, 1}};
    tellTarget(*getApp(), SEL_DND_ENTER, {x, y});
  }
  if (!drop.entered || drop.suggested != action || !drop.quiet_area.contains({x, y})) {
    drop.suggested = action;
    drop.entered = true;
    tellTarget(*getApp(), SEL_DND_MOTION, {x, y});
  }
  return true;
}

void UiWindow::endDrag(bool drop) {
  requireCreated(__func__);
  if (!isDragging()) return;
  const bool dropped = drop && core().drop.entered && didAccept() != DRAG_REJECT;
  tellTarget(*getApp(), dropped ? SEL_DND_DROP : SEL_DND_LEAVE,
             getApp()->getEventRecord().rootPoint());
  core().offers[ORIGIN_DRAG] = {};
  core().drop = {};
}

UiDragAction UiWindow::didAccept() const { return core().drop.accepted; }

bool UiWindow::isDropTarget() const { return core().drop.target == this; }

UiDragAction UiWindow::inquireDNDAction() const { return core().drop.suggested; }

void UiWindow::acceptDrop(UiDragAction action) {
  core().drop.accepted = action == DRAG_ACCEPT ? inquireDNDAction() : action;
}

void UiWindow::setDragRectangle(const UiRectangle& rectangle) {
  requireCreated(__func__);
  core().drop.quiet_area = rectangle.moved(translateToRoot({-x_, -y_}));
}

void UiWindow::clearDragRectangle() {
  requireCreated(__func__);
  core().drop.quiet_area = {};
}
