// Hostile volumes of an archive on a medium that a new archive of the same name is written over,
// and that an append continues: neither may crash, and one that succeeds must read back whole.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "imaging/media/multi_file_appender.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "medium.h"

namespace {

// Small enough that a new archive takes several volumes of the limited kind.
constexpr uint64_t kVolumeLimit = 2000;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "Archive fault: %s\n", what);
  std::abort();
}

// The whole archive, if it reads without an error.
std::optional<Bytes> ReadArchive(i_dir& root) {
  ErrorRef error;
  const auto reader =
      backupmedia::MultiFileArchiveReader::Open(root, fuzz::kArchiveName, nullptr, error);
  if (!reader || reader->GetSize() > kMiB) return std::nullopt;
  Bytes data(reader->GetSize());
  data.resize(reader->Read(data));
  if (!reader->ok()) return std::nullopt;
  return data;
}

bool Stored(o_file& file, const Bytes& data) {
  if (stream_write_exact(file, data)) file.Flush();
  return file.ok();
}

}  // namespace

FUZZ_TARGET(archive_writer) {
  const Bytes data(3000, 0xA5);
  // The bit above those that give the volumes picks whether the new archive is split into volumes.
  const uint64_t limit =
      !input.empty() && input[0] & 0x08 ? kVolumeLimit : backupmedia::kNoSizeLimit;
  for (const bool append : {false, true}) {
    support::Medium medium = fuzz::VolumesOf(input);
    const auto root = support::OpenDirectory(medium);
    const std::optional<Bytes> before = append ? ReadArchive(*root) : std::nullopt;
    ErrorRef error;
    bool stored = false;
    fuzz::Survive([&] {
      const backupmedia::VolumeOptions options{.no_prompt = false, .size_limit = limit};
      std::unique_ptr<o_file> file;
      if (append) {
        file = backupmedia::OpenMultiFileArchiveAppender(*root, fuzz::kArchiveName, nullptr,
                                                         nullptr, options, error);
      } else {
        file = backupmedia::CreateMultiFileArchiveWriter(*root, fuzz::kArchiveName, nullptr,
                                                         options, error);
      }
      stored = file && Stored(*file, data);
    });
    if (!stored) continue;
    const std::optional<Bytes> after = ReadArchive(*root);
    if (!append && after != data) Fault("a new archive that was stored reads back otherwise");
    if (append && before) {
      Bytes joined = *before;
      joined.insert(joined.end(), data.begin(), data.end());
      if (after != joined) Fault("an append that was stored reads back otherwise");
    }
  }
}
