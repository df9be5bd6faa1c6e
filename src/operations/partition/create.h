// The operation with which a wizard plans a new partition in a free region. While the user edits
// it, the partition exists only in a context that the engine does not record.
#pragma once

#include <vector>

#include "framework/batch/operation_context.h"
#include "imaging/volume/fs_type.h"
#include "operations/commit/operation.h"

namespace DaProcessor {

// The file systems that the wizard offers.
class FileSystemChoices {
 public:
  virtual ~FileSystemChoices() = default;

  virtual std::vector<resizer::FsType> Items() = 0;
  virtual resizer::FsType Current() = 0;
  virtual bool Accepts(resizer::FsType type) = 0;
};

class CreateInterface
    : public Iface<CreateInterface, 0xAC780464, Operation, Processor::OperationContext> {};

class Create : public Implements<CreateInterface, OperationImpl, Processor::OperationContextImpl> {
 public:
  enum ControlId : uint32_t { kSize = 1, kSpaceBefore = 2, kSpaceAfter = 3, kLabel = 4 };

  // The choices outlive the operation.
  explicit Create(FileSystemChoices& choices);

  // Opens the context in the selected free region, with the first of the choices that fits there,
  // from the current one on. False when none does, in a primary or in a logical partition.
  bool ChooseFileSystem();
  // Makes the partition, as it has been edited, a step of the engine's plan. False, with the plan
  // unchanged, when the engine refuses it.
  bool RecordCreateStep();

 private:
  bool TryFileSystems();

  FileSystemChoices& choices_;
};

}  // namespace DaProcessor
