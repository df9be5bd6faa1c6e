#include "gui/base/stream.h"

#include <bit>
#include <cstring>

#include "gui/base/report.h"
#include "platform/host_files.h"

static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kBackReference = 0x80000000;
constexpr uint32_t kLongestClassName = 256;
// The second word of a colour reference.
constexpr uint32_t kSharedColor = 0x21;
constexpr uint32_t kOwnColor = 0x10000020;

}  // namespace

void UiStream::requireClosed() const {
  if (direction_ != STREAM_CLOSED) uifatal("%s::open: stream is already open.\n", className());
}

bool UiStream::open(UiStreamDirection direction) {
  requireClosed();
  direction_ = direction;
  status_ = STREAM_OK;
  position_ = 0;
  if (container_) {
    saved_.emplace(container_, 0);
    loaded_.push_back(container_);
  }
  return true;
}

bool UiStream::close() {
  if (direction_ == STREAM_CLOSED) uifatal("UiStream::close: stream is not open.\n");
  direction_ = STREAM_CLOSED;
  saved_.clear();
  loaded_.clear();
  return ok();
}

bool UiStream::position(uint32_t offset) {
  if (direction_ == STREAM_CLOSED) uifatal("%s::position: stream is not open.\n", className());
  if (ok()) seek(offset);
  if (ok()) position_ = offset;
  return ok();
}

void UiStream::setError(UiStreamStatus status) {
  if (ok()) status_ = status;
}

void UiStream::saveBytes(std::span<const uint8_t> bytes) {
  if (direction_ != STREAM_SAVE) uifatal("%s::saveItems: wrong stream direction.\n", className());
  if (ok() && !bytes.empty()) saveItems(bytes);
  position_ += bytes.size();
}

void UiStream::loadBytes(std::span<uint8_t> bytes) {
  if (direction_ != STREAM_LOAD) uifatal("%s::loadItems: wrong stream direction.\n", className());
  if (ok() && !bytes.empty()) loadItems(bytes);
  position_ += bytes.size();
}

std::vector<uint8_t> UiStream::loadBytes(uint64_t size) {
  constexpr uint64_t kStep = 64 * 1024;
  std::vector<uint8_t> bytes;
  while (ok() && bytes.size() < size) {
    const size_t done = bytes.size();
    bytes.resize(std::min(size, done + kStep));
    loadBytes(std::span(bytes).subspan(done));
  }
  if (!ok()) bytes.clear();
  return bytes;
}

UiString UiStream::loadUnits(uint32_t count) {
  std::vector<char16_t> units;
  while (ok() && units.size() < count) loadOne(units.emplace_back());
  return ok() ? UiString(std::u16string_view(units.data(), units.size())) : UiString();
}

void UiStream::saveOne(const UiString& text) {
  saveOne(text.length());
  saveArray<char16_t>(text.view());
}

void UiStream::loadOne(UiString& text) {
  uint32_t length = 0;
  loadOne(length);
  const UiString units = loadUnits(length);
  if (ok()) text = units;
}

void UiStream::saveOne(const UiColorRef& color) {
  save(color.value(), color.isShared() ? kSharedColor : kOwnColor);
}

// What comes back is a colour of its own.
void UiStream::loadOne(UiColorRef& color) {
  UiColor value = 0;
  uint32_t flags = 0;
  load(value, flags);
  if (ok()) color = value;
}

void UiStream::saveOne(const UiRectangle& rectangle) {
  save<int16_t, int16_t, int16_t, int16_t>(rectangle.x, rectangle.y, rectangle.w, rectangle.h);
}

void UiStream::loadOne(UiRectangle& rectangle) {
  int16_t x = 0, y = 0, w = 0, h = 0;
  load(x, y, w, h);
  if (ok()) rectangle = {x, y, w, h};
}

void UiStream::saveOne(const UiPadding& padding) {
  save(padding.top, padding.bottom, padding.left, padding.right);
}

void UiStream::loadOne(UiPadding& padding) {
  load(padding.top, padding.bottom, padding.left, padding.right);
}

void UiStream::saveObject(const UiObject* object) {
  if (direction_ != STREAM_SAVE) uifatal("UiStream::saveObject: wrong stream direction.\n");
  if (!ok()) return;
  if (!object) return saveOne(uint32_t{0});

  // Entered first, so that what the object saves can refer back to it.
  const auto [entry, is_new] = saved_.emplace(object, saved_.size());
  if (!is_new) return saveOne(kBackReference | entry->second);

  const char* name = object->getClassName();
  const uint32_t name_size = std::strlen(name) + 1;
  if (name_size > kLongestClassName) return setError(STREAM_FORMAT_ERROR);
  save(name_size, uint32_t{0});
  saveArray(std::span(name, name_size));
  object->save(*this);
}

UiObject* UiStream::loadObject() {
  if (direction_ != STREAM_LOAD) uifatal("UiStream::loadObject: wrong stream direction.\n");
  if (!ok()) return nullptr;
  uint32_t word = 0;
  loadOne(word);
  if (word == 0) return nullptr;
  if (word <= kLongestClassName) return loadNewObject(word);

  const uint32_t number = word & ~kBackReference;
  if ((word & kBackReference) && number < loaded_.size()) return loaded_[number];
  setError(STREAM_FORMAT_ERROR);
  return nullptr;
}

UiObject* UiStream::loadNewObject(uint32_t name_size) {
  uint32_t reserved = 0;
  loadOne(reserved);
  std::string name(name_size, '\0');
  loadArray<char>(name);
  if (name.back() != '\0') setError(STREAM_FORMAT_ERROR);
  if (!ok()) return nullptr;

  const UiMetaClass* meta_class = UiMetaClass::getMetaClassFromName(name.c_str());
  UiObject* object = meta_class ? meta_class->makeInstance() : nullptr;
  if (!object) {
    setError(meta_class ? STREAM_NO_MEMORY : STREAM_UNKNOWN_CLASS);
    return nullptr;
  }
  loaded_.push_back(object);
  object->load(*this);
  return object;
}

bool UiMemoryStream::open(UiStreamDirection direction) { return UiStream::open(direction); }

bool UiMemoryStream::open(std::span<uint8_t> buffer, UiStreamDirection direction) {
  requireClosed();
  space_ = buffer;
  borrowed_ = true;
  return open(direction);
}

bool UiMemoryStream::openForLoading(std::span<const uint8_t> data) {
  // A loading stream never writes.
  return open({const_cast<uint8_t*>(data.data()), data.size()}, STREAM_LOAD);
}

bool UiMemoryStream::close() {
  giveBuffer({});
  return UiStream::close();
}

void UiMemoryStream::giveBuffer(std::vector<uint8_t> buffer) {
  own_ = std::move(buffer);
  space_ = own_;
  borrowed_ = false;
}

std::vector<uint8_t> UiMemoryStream::takeBuffer() {
  std::vector<uint8_t> buffer(space_.begin(), space_.end());
  giveBuffer({});
  return buffer;
}

void UiMemoryStream::setSpace(uint32_t size) {
  if (borrowed_) uifatal("UiMemoryStream::setSpace: cannot resize non-owned data buffer.\n");
  own_.resize(size);
  space_ = own_;
}

bool UiMemoryStream::reach(size_t size) {
  if (size <= space_.size()) return true;
  if (direction() == STREAM_LOAD) {
    setError(STREAM_END);
  } else if (borrowed_ || size > UINT32_MAX) {
    setError(STREAM_FULL);
  } else {
    setSpace(size);
  }
  return ok();
}

void UiMemoryStream::saveItems(std::span<const uint8_t> bytes) {
  if (reach(position() + bytes.size())) std::ranges::copy(bytes, space_.begin() + position());
}

void UiMemoryStream::loadItems(std::span<uint8_t> bytes) {
  if (!reach(position() + bytes.size())) return;
  std::ranges::copy(space_.subspan(position(), bytes.size()), bytes.begin());
}

UiFileStream::UiFileStream(UiObject* container) : UiStream(container) {}

UiFileStream::~UiFileStream() = default;

bool UiFileStream::open(const UiString& path, UiStreamDirection direction) {
  requireClosed();
  const bool saving = direction == STREAM_SAVE;
  file_ = saving ? platform::CreateHostFile(path.toUtf8())
                 : platform::OpenHostFile(path.toUtf8(), platform::FileAccess::kRead,
                                          platform::FileSharing::kDenyNone);
  if (file_) return UiStream::open(direction);
  setError(saving ? STREAM_CANNOT_WRITE : STREAM_CANNOT_READ);
  return false;
}

bool UiFileStream::close() {
  if (file_ && !file_->Close() && direction() == STREAM_SAVE) setError(STREAM_FULL);
  file_.reset();
  return UiStream::close();
}

void UiFileStream::saveItems(std::span<const uint8_t> bytes) {
  if (file_->Write(bytes) != bytes.size()) setError(STREAM_FULL);
}

void UiFileStream::loadItems(std::span<uint8_t> bytes) {
  if (file_->Read(bytes) != bytes.size()) setError(STREAM_END);
}

void UiFileStream::seek(uint32_t offset) {
  if (file_->Seek(offset, platform::SeekOrigin::kStart)) return;
  setError(direction() == STREAM_SAVE ? STREAM_FULL : STREAM_END);
}
