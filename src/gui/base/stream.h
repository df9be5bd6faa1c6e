// Serialisation of values and objects. Values are their bytes, the least significant first. An
// object reference is one 32-bit word:
//
//   0                 null
//   0x80000000 | i    the i-th object of this stream; the container, if any, is number 0
//   1 to 256          a new object: a zero word, that many bytes of terminated class name, and
//                     whatever the object's save() writes
//
// The first failure sticks, and nothing moves after it. Using a stream in the wrong state is fatal.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "gui/base/color.h"
#include "gui/base/geometry.h"
#include "gui/base/object.h"
#include "gui/base/string.h"

namespace platform {
class HostFile;
}

enum UiStreamDirection { STREAM_CLOSED, STREAM_SAVE, STREAM_LOAD };

enum UiStreamStatus {
  STREAM_OK,
  STREAM_END,
  STREAM_FULL,
  STREAM_CANNOT_WRITE,
  STREAM_CANNOT_READ,
  STREAM_FORMAT_ERROR,
  STREAM_UNKNOWN_CLASS,
  STREAM_NO_MEMORY,
};

template <typename Value>
concept UiScalar = std::is_arithmetic_v<Value> || std::is_enum_v<Value>;

// Keeps the books, but moves no bytes itself.
class UiStream {
 public:
  // `container` counts as written or read already: usually the application.
  explicit UiStream(UiObject* container = nullptr) : container_(container) {}
  UiStream(const UiStream&) = delete;
  UiStream& operator=(const UiStream&) = delete;
  virtual ~UiStream() = default;

  bool open(UiStreamDirection direction);
  // Whether all went well.
  virtual bool close();
  bool position(uint32_t offset);

  uint32_t position() const { return position_; }
  UiStreamDirection direction() const { return direction_; }
  UiStreamStatus status() const { return status_; }
  bool ok() const { return status_ == STREAM_OK; }
  void setError(UiStreamStatus status);
  UiObject* container() const { return container_; }
  // Reverses the bytes of each value that is loaded.
  void setSwapBytes(bool swap) { swap_bytes_ = swap; }
  bool swapBytes() const { return swap_bytes_; }

  // Several values in a row: numbers, enums, object pointers, strings, colours, rectangles.
  template <typename... Values>
  void save(const Values&... values) {
    (saveOne(values), ...);
  }
  // A value that cannot be read keeps what it held. Loaded objects belong to the caller.
  template <typename... Values>
  void load(Values&... values) {
    (loadOne(values), ...);
  }

  void saveBytes(std::span<const uint8_t> bytes);
  void loadBytes(std::span<uint8_t> bytes);
  // Grows with the data, so that a damaged size costs no more memory than there is data.
  std::vector<uint8_t> loadBytes(uint64_t size);
  template <UiScalar Value>
  void saveArray(std::span<const Value> values) {
    saveBytes({reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()});
  }
  template <UiScalar Value>
  void loadArray(std::span<Value> values) {
    for (Value& value : values) loadOne(value);
  }
  // `count` units without a length before them.
  UiString loadUnits(uint32_t count);

  void saveObject(const UiObject* object);
  UiObject* loadObject();

 protected:
  // Called only on a sound stream in the right direction. Each sets the error when it fails.
  virtual void saveItems(std::span<const uint8_t> /*bytes*/) {}
  virtual void loadItems(std::span<uint8_t> /*bytes*/) {}
  virtual void seek(uint32_t /*offset*/) {}
  // For the reports of misuse.
  virtual const char* className() const { return "UiStream"; }
  void requireClosed() const;

 private:
  template <UiScalar Value>
  void saveOne(Value value) {
    saveArray(std::span<const Value>(&value, 1));
  }
  void saveOne(const UiObject* object) { saveObject(object); }
  void saveOne(const UiString& text);
  void saveOne(const UiColorRef& color);
  void saveOne(const UiRectangle& rectangle);
  void saveOne(const UiPadding& padding);

  template <UiScalar Value>
  void loadOne(Value& value) {
    std::array<uint8_t, sizeof(Value)> bytes{};
    loadBytes(bytes);
    if (swap_bytes_) std::ranges::reverse(bytes);
    if (!ok()) return;
    if constexpr (std::same_as<Value, bool>) {
      value = bytes[0] != 0;
    } else {
      value = std::bit_cast<Value>(bytes);
    }
  }
  template <std::derived_from<UiObject> Class>
  void loadOne(Class*& pointer) {
    UiObject* object = loadObject();
    pointer = dynamic_cast<Class*>(object);
    if (object && !pointer) setError(STREAM_FORMAT_ERROR);
  }
  void loadOne(UiString& text);
  void loadOne(UiColorRef& color);
  void loadOne(UiRectangle& rectangle);
  void loadOne(UiPadding& padding);

  UiObject* loadNewObject(uint32_t name_size);

  UiObject* container_;
  UiStreamDirection direction_ = STREAM_CLOSED;
  UiStreamStatus status_ = STREAM_OK;
  uint32_t position_ = 0;
  bool swap_bytes_ = false;
  std::unordered_map<const UiObject*, uint32_t> saved_;
  std::vector<UiObject*> loaded_;
};

class UiMemoryStream final : public UiStream {
 public:
  using UiStream::UiStream;

  // On the stream's own buffer, which grows as needed: empty, or what giveBuffer put there.
  bool open(UiStreamDirection direction);
  // On the caller's buffer.
  bool open(std::span<uint8_t> buffer, UiStreamDirection direction);
  bool openForLoading(std::span<const uint8_t> data);
  // Drops the buffer.
  bool close() override;

  void giveBuffer(std::vector<uint8_t> buffer);
  std::vector<uint8_t> takeBuffer();
  // Fatal on the caller's buffer.
  void setSpace(uint32_t size);

 private:
  void saveItems(std::span<const uint8_t> bytes) override;
  void loadItems(std::span<uint8_t> bytes) override;
  void seek(uint32_t offset) override { reach(offset); }
  const char* className() const override { return "UiMemoryStream"; }
  // Whether the buffer has, or now has, that many bytes.
  bool reach(size_t size);

  std::vector<uint8_t> own_;
  std::span<uint8_t> space_;
  bool borrowed_ = false;
};

// On a file of the host.
class UiFileStream final : public UiStream {
 public:
  explicit UiFileStream(UiObject* container = nullptr);
  ~UiFileStream() override;

  bool open(const UiString& path, UiStreamDirection direction);
  bool close() override;

 private:
  void saveItems(std::span<const uint8_t> bytes) override;
  void loadItems(std::span<uint8_t> bytes) override;
  void seek(uint32_t offset) override;
  const char* className() const override { return "UiFileStream"; }

  std::unique_ptr<platform::HostFile> file_;
};
