// The requests that multi-volume archives answer. A plain file refuses them with kNotSupported.

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/media/volume_format.h"
#include "runtime/base/file.h"
#include "runtime/base/file_request.h"

struct Mutex;

namespace backupmedia {

struct VolumeOptions {
  bool no_prompt = false;  // The next volume starts without asking the callback.
  uint64_t size_limit = kNoSizeLimit;
  int64_t reserve = 0;  // Kept with the volume space; nothing depends on it.
  // An append writes its volumes under the staged names until the set is finished again, and
  // refuses a set whose end was cut off. Where a store of its own reads the volumes by their
  // names, it writes them under those, and takes over what a cut append left there.
  bool stage_appends = true;
};

// Requests to a reader. It also answers DismountRequest, by closing its volumes.

// The part of the stream that the run of open volumes around the position covers.
struct OpenRangeRequest : TaggedRequest<RequestTag("GVBN")> {
  uint64_t start = 0;
  uint64_t length = 0;
};

// Opens the volumes that hold a part of the stream, without asking the callback.
struct PreloadRequest : TaggedRequest<RequestTag("PRLD")> {
  uint64_t start = 0;
  uint64_t length = 0;
};

struct ArchiveStampRequest : TaggedRequest<RequestTag("GFTM")> {
  uint64_t time = 0;  // Milliseconds since 1970; 0 when it is not known.
  uint32_t set_identifier = 0;
  uint32_t magic = 0;
};

struct VolumeCountRequest : TaggedRequest<RequestTag("GVCN")> {
  uint32_t count = 0;
};

// Takes the later state of a set that reads as an earlier one for want of a volume in the middle;
// see MultiFileArchiveReader::TakeLaterState.
struct LaterStateRequest : TaggedRequest<RequestTag("LTST")> {
  bool taken = false;
};

// Where each volume's share of the stream ends: volume v holds [ends[v - 2], ends[v - 1]).
struct VolumeSpansRequest : TaggedRequest<RequestTag("GVSP")> {
  std::vector<uint64_t> ends;
};

// The name of a volume, by its number from 1, and why it cannot be read, naming it; empty if it
// can. Opens the volume without asking for it.
struct VolumeProblemRequest : TaggedRequest<RequestTag("GVPR")> {
  uint32_t volume = 0;
  std::u16string name;
  ErrorRef problem;
};

// Requests to a writer. It passes others on to its directory.

// Names a mutex that the writer holds while it writes to a volume file.
struct WriteLockRequest : TaggedRequest<RequestTag("SWLK")> {
  Mutex* mutex = nullptr;
};

// Pads the open volume, on media that need it. The answer is how far the stream has moved on.
struct PaddingRequest : TaggedRequest<RequestTag("WPAD")> {
  uint32_t count = 0;
};

// Replaces the options for the volumes that are still to be created.
struct SplitRequest : TaggedRequest<RequestTag("SPLT")> {
  VolumeOptions options;
};

// What a directory may offer to a writer: files that bypass its cache and take only whole,
// aligned units.
class UncachedWriter : public virtual file_object {
 public:
  virtual std::unique_ptr<o_file> CreateFile(std::u16string_view name) = 0;
  virtual uint32_t GetUnit() const = 0;
};

struct UncachedWriterRequest : TaggedRequest<RequestTag("NCDR")> {
  std::unique_ptr<UncachedWriter> writer;
};

}  // namespace backupmedia
