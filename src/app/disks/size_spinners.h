// Spinners whose value lives in the engine: a partition's size or start, and the free space left
// before or after it inside its free region. Every read asks the engine and every change is written
// to it at once; the engine aligns and limits what it is given, and the next read shows that.
//
//   new CvSpinnerDA(page, 10, DaId::size, DaId::full_size, target, id, SPINNER_SIZE);
//
// A change reaches only the engine's plan, never a disk.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/da_id.h"
#include "gui/controls/spinner.h"

// The arrows step by one cylinder in bytes.
inline constexpr uint32_t SPINNER_BY_CYLINDERS = 0x20000;

class CvSpinnerDA : public CvSpinner {
  UI_CLASS(CvSpinnerDA);

 public:
  // Without a property to set, the spinner is disabled.
  CvSpinnerDA(UiComposite* parent, int columns, DaId set_property, DaId get_property,
              UiObject* target, UiMessageId message, uint32_t options,
              const UiRectangle& bounds = {}, const UiPadding& padding = {});

  DaId setProperty() const { return set_property_; }

  void create() override;
  // The engine's value of the get property, untouched by the byte option.
  int64_t getStoredValue() const override;
  // Sets the set property and tells the target, with the value as the message's data.
  void storeValue(int64_t value) override;
  int64_t getValue() const override;
  // Clamped to the limits, then turned back into sectors where the spinner shows bytes.
  void setValue(int64_t value) override;
  virtual int64_t getMinimum() const;
  virtual int64_t getMaximum() const;
  void processPendingChanges(uint32_t mask) override;

 protected:
  CvSpinnerDA() = default;
  // The engine's sector size, never 0.
  static uint64_t sectorSize();
  bool showsBytes() const { return hasOption(SPINNER_SIZE); }

 private:
  // The change bit of the pass that the spinner asks for itself, to read the engine again.
  static constexpr uint32_t kEachPass = 0x80000000;

  DaId set_property_ = DaId::unknown;
  DaId get_property_ = DaId::unknown;
  // The value whose text the field shows.
  std::optional<int64_t> shown_;
};

// The free space between the start of the free region and the start of the partition, in bytes.
// A value typed in becomes the partition's new start.
class CvSpinnerDAFreeBefore : public CvSpinnerDA {
 public:
  CvSpinnerDAFreeBefore(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                        uint32_t options, const UiRectangle& bounds = {},
                        const UiPadding& padding = {});

  int64_t getValue() const override;
  void setValue(int64_t value) override;
  // The smallest gap that the engine's alignment leaves, probed by putting the partition at the
  // start of its region; kept until the desired start or the partition's kind changes.
  int64_t getMinimum() const override;
  int64_t getMaximum() const override;

 private:
  mutable uint32_t desired_begin_ = 0;
  mutable uint32_t primary_ = UINT32_MAX;
  mutable int64_t minimum_ = 0;
};

// The free space between the end of the partition and the end of its free region, in bytes.
class CvSpinnerDAFreeAfter : public CvSpinnerDA {
 public:
  CvSpinnerDAFreeAfter(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                       uint32_t options, const UiRectangle& bounds = {},
                       const UiPadding& padding = {});

  int64_t getValue() const override;
  void setValue(int64_t value) override;
  int64_t getMinimum() const override { return 0; }
  // Probed as the free-before minimum is; kept until the desired start, the size or the kind
  // changes.
  int64_t getMaximum() const override;

 private:
  mutable uint32_t desired_begin_ = 0;
  mutable uint32_t full_size_ = 0;
  mutable uint32_t primary_ = UINT32_MAX;
  mutable int64_t maximum_ = 0;
};
