#include "framework/text/process_guid.h"

#include "runtime/scheduler/once.h"
#include "runtime/utilities/random_bytes.h"
#include "runtime/utilities/uuid.h"

namespace Processor {
namespace {

constinit Mutex guid_lock;
constinit Lazy<String> process_guid;

}  // namespace

String GetProcessGuid() {
  const MutexGuard guard(guid_lock);
  String& guid = process_guid.Get();
  if (guid.isEmpty()) guid = MakeProcessGuid();
  return guid;
}

void SetProcessGuid(const String& guid) {
  const MutexGuard guard(guid_lock);
  process_guid.Get() = guid;
}

String MakeProcessGuid() {
  Uuid uuid{};
  RandomBytes(WritableBytesOf(uuid));
  return String(uuid_text(uuid));
}

}  // namespace Processor
