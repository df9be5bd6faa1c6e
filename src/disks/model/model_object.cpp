/*
 * Draws ids from an atomic counter, so concurrent callers get different values.
 */
#include "disks/model/model_object.h"

#include <atomic>

namespace Fdisk {
namespace {

constinit std::atomic<uint32_t> last_id = 0;

}  // namespace

ObjectId NewId() { return ObjectId{last_id.fetch_add(1, std::memory_order_relaxed) + 1}; }

}  // namespace Fdisk
