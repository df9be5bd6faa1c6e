// The program's own files (resources, settings, logs), each with a handle of its own.
#pragma once

#include "files/layer/host_dir.h"

class dos_file final : public rio_file {
 public:
  explicit dos_file(std::unique_ptr<platform::HostFile> handle) : handle_(std::move(handle)) {}
  ~dos_file() override;

  size_t Read(ByteSpan buffer) override;
  // A medium that takes nothing is tried with smaller and smaller pieces.
  size_t Write(ConstByteSpan data) override;
  void Flush() override;
  void SetSize(uint64_t size) override;

  uint64_t SeekSet(uint64_t position) override;
  uint64_t SeekCur(int64_t offset) override;
  uint64_t SeekEnd(int64_t offset) override;

 private:
  uint64_t Seek(int64_t offset, platform::SeekOrigin origin);

  std::unique_ptr<platform::HostFile> handle_;
};

class dos_dir final : public host_dir {
 public:
  explicit dos_dir(std::u16string_view path = {});

 private:
  std::unique_ptr<rio_dir> MakeDir(std::u16string_view path) const override;
  std::unique_ptr<rio_file> MakeFile(std::unique_ptr<platform::HostFile> file,
                                     const std::string& path,
                                     platform::FileAccess access) const override;
};
