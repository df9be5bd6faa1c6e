// The program's own files where only one can be open at a time, as under its boot loader. Any
// number of files share that handle by closing and reopening, so copy between them in large blocks.
#pragma once

#include "files/layer/host_dir.h"

class loader_dir final : public host_dir {
 public:
  explicit loader_dir(std::u16string_view path = {});

  // All zeros, and no error, when the path tells no volume.
  SpaceInfo GetSpaceInfo() override;
  // Accepts DismountRequest, having nothing to write back.
  void QueryExtension(FileRequest& request) override;

 private:
  std::unique_ptr<rio_dir> MakeDir(std::u16string_view path) const override;
  std::unique_ptr<rio_file> MakeFile(std::unique_ptr<platform::HostFile> file,
                                     const std::string& path,
                                     platform::FileAccess access) const override;
  void PrepareHost() override;
};
