#include "disks/holders/storage_model_hook.h"

namespace disks {
namespace {

StorageModelHook* storage_model = nullptr;

}  // namespace

void SetStorageModelHook(StorageModelHook* hook) { storage_model = hook; }

StorageModelHook* GetStorageModelHook() { return storage_model; }

}  // namespace disks
