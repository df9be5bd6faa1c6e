// One backup point of an open archive.
#pragma once

#include "imaging/archive/base_tree.h"
#include "imaging/archive/header.h"
#include "imaging/archive/kept_record.h"
#include "imaging/archive/pit_dir.h"
#include "runtime/utilities/uuid.h"

namespace Archive {

// Must outlive its directories.
class Pit {
 public:
  Pit(ri_file& archive, PitRecord record) : archive_(archive), record_(std::move(record)) {}

  PointKind Kind() const { return record_.kind; }
  uint32_t Index() const { return record_.index; }
  const std::u16string& Name() const { return record_.name; }
  // Milliseconds since 1970.
  uint64_t Time() const { return record_.time; }
  // The time and its complement.
  ::Uuid Uuid() const;

  // The point's items as a read-only tree, which is unpacked a folder at a time as it is looked
  // into. Null, with `error` set, when they cannot be read.
  std::unique_ptr<i_dir> OpenDir(ErrorRef& error);

  const PitRecord& record() const { return record_; }
  // The item tree, deflated folder by folder, which is read from the archive at the first call.
  // Throws.
  const BaseTree& Packed();
  // What the point's backup kept with zeros, read anew at each call. Throws.
  KeptRecord Kept() const { return ReadKeptRecord(archive_, record_); }

 private:
  ItemFields RootFields() const;

  ri_file& archive_;
  const PitRecord record_;
  std::unique_ptr<const BaseTree> packed_;
  std::shared_ptr<PitTree> folders_;  // Shared by the directories.
};

}  // namespace Archive
