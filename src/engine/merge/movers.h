// The movers: each carries one object from the source volume to the target volume in steps, so
// that a merge or split can make room between two steps. A file whose copy is complete stays on
// the source until the target has been flushed since (SourceDeletion); a file that is moved piece
// by piece from its end is shortened only behind such a flush.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/merge/mounter.h"
#include "engine/merge/piece_exchange.h"
#include "runtime/base/bytes.h"
#include "runtime/base/file_request.h"

namespace parter_operation {

inline constexpr uint64_t kCopyChunk = 0x700000;  // 7 MiB

// Mover states.
namespace mover_state {
inline constexpr uint32_t kReady = 0;
inline constexpr uint32_t kNew = 1;
inline constexpr uint32_t kMoved = 2;
inline constexpr uint32_t kTargetFull = 3;
inline constexpr uint32_t kDone = 10;
inline constexpr uint32_t kNoRoom = 11;
inline constexpr uint32_t kTargetMissing = 20;
inline constexpr uint32_t kSourceFailed = 22;
inline constexpr uint32_t kTargetFailed = 23;
inline constexpr uint32_t kSourceFolderFailed = 24;
inline constexpr uint32_t kTargetFolderFailed = 25;
inline constexpr uint32_t kLinkNotSupported = 29;
inline constexpr uint32_t kPiecesFailed = 30;
}  // namespace mover_state

class Mover {
 public:
  virtual ~Mover() = default;
  virtual double GetWeight() const = 0;
  virtual void SetWeight(double weight) = 0;
  virtual bool Start() = 0;
  // False when the mover can do no more.
  virtual bool Step() = 0;
  virtual uint64_t GetTotal() const = 0;
  virtual uint64_t GetDone() const = 0;
};

// The two copy buffers of an operation, taken on first use. Only one mover works at a time.
class CopyBuffers {
 public:
  ByteSpan Get(int index);

 private:
  std::array<Bytes, 2> buffers_;
};

// What the movers of one operation share.
struct MoveContext {
  Mounter& source;
  Mounter& target;
  CopyBuffers& buffers;
  bool copy_extended = false;  // the same file system on both sides: security blocks go along
  // A file may be moved piece by piece only where the source can give up room to the target.
  bool piecewise_allowed = false;
  uint64_t largest_file = UINT64_MAX;  // what the target's file system can hold
  uint64_t piece = kCopyChunk;
};

struct SourceDeletion {
  std::u16string folder;  // ends with the separator, or is empty
  std::u16string name;
  bool is_folder = false;
  // What the source's attributes were before the move cleared its read-only bit, for a source that
  // stays after all; kNoEntryValue where nothing was cleared.
  uint32_t attributes = kNoEntryValue;
};

// What a mover takes from the source entry and gives the new one.
struct Metadata {
  FileTimes times;
  uint32_t attributes = kNoEntryValue;
  uint32_t mode = kNoEntryValue;
  Bytes security;
};

struct ObjectPlace {
  std::u16string source_folder;
  std::u16string source_name;
  std::u16string target_folder;
  std::u16string target_name;
};

class MoverObjectBase : public Mover {
 public:
  MoverObjectBase(MoveContext& context, ObjectPlace place);

  double GetWeight() const override { return weight_; }
  void SetWeight(double weight) override { weight_ = weight; }
  bool Start() override;
  bool Step() override;
  uint64_t GetTotal() const override { return 0; }
  uint64_t GetDone() const override { return 0; }

  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state);
  // The source, once its copy is done and must go behind the next flush.
  std::optional<SourceDeletion> TakeSourceDeletion() { return std::exchange(deletion_, {}); }
  // For the failure report: where the parts of a file lie that is split between the volumes.
  virtual std::optional<std::u16string> SplitPlace() const { return std::nullopt; }
  // For an object that ends without being moved: takes back what the mover made on the target, so
  // that the object lies on the source alone. What holds data that the source gave up stays.
  virtual void DropTarget();
  // For an object that stays on the source: gives it back the read-only bit that the preparation
  // cleared so that the source could be shortened and deleted.
  void RestoreSource();

 protected:
  virtual bool PrepareObject() { return PrepareBase(); }
  virtual bool StepObject() = 0;
  bool PrepareBase();
  bool FinishObject();
  bool Finish(bool full);
  void DeleteSourceLater(bool is_folder) {
    deletion_ = SourceDeletion{place_.source_folder, place_.source_name, is_folder,
                               read_only_cleared_ ? metadata_.attributes : kNoEntryValue};
  }
  std::unique_ptr<rio_dir> OpenSourceFolder();
  std::unique_ptr<rio_dir> OpenTargetFolder();
  // Refuses a name that is taken on the target.
  bool TargetNameIsFree(rio_dir& folder);

  MoveContext& context_;
  ObjectPlace place_;
  Metadata metadata_;
  bool made_ = false;  // the target object is this mover's own
  bool read_only_cleared_ = false;

 private:
  // False when a step failed for another reason than the target's file system not keeping it.
  bool ApplyMetadata(rio_dir& folder, i_dir::iterator& entry);

  double weight_ = 3.0;
  uint32_t state_ = mover_state::kNew;
  bool changed_ = false;
  std::optional<SourceDeletion> deletion_;
};

class MoverFile final : public MoverObjectBase {
 public:
  using MoverObjectBase::MoverObjectBase;

  uint64_t GetTotal() const override { return total_; }
  uint64_t GetDone() const override { return std::min(done_, total_); }
  std::optional<std::u16string> SplitPlace() const override;
  void DropTarget() override;

 private:
  bool PrepareObject() override;
  bool StepObject() override;
  bool CopyChunk(rio_file& source, rio_file& target);
  bool MovePiece(rio_file& source, rio_file& target);
  bool ExchangePieces(rio_file& target);
  bool TargetFull();

  uint64_t done_ = 0;
  uint64_t total_ = 0;
  bool piecewise_ = false;
  bool split_ = false;             // parts lie on both volumes
  bool source_shortened_ = false;  // the target holds data that the source may no longer have
  bool source_emptied_ = false;
  std::optional<PieceExchange> exchange_;
};

class MoverDirectory final : public MoverObjectBase {
 public:
  using MoverObjectBase::MoverObjectBase;

 private:
  bool PrepareObject() override;
  bool StepObject() override;
};

// A further name of a file that has been moved already.
class MoverHardLink final : public MoverObjectBase {
 public:
  MoverHardLink(MoveContext& context, ObjectPlace place, std::u16string first_link)
      : MoverObjectBase(context, std::move(place)), first_link_(std::move(first_link)) {}

 private:
  bool StepObject() override;

  std::u16string first_link_;  // on the target, from its root
};

class MoverSymbolicLink final : public MoverObjectBase {
 public:
  using MoverObjectBase::MoverObjectBase;

 private:
  bool StepObject() override;
};

// Devices, FIFOs and sockets, made anew where the target's file system holds them.
class MoverNode final : public MoverObjectBase {
 public:
  using MoverObjectBase::MoverObjectBase;

 private:
  bool StepObject() override;
};

}  // namespace parter_operation
