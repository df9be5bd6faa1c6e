// An archive that the user has named: numbered volume files in a directory.
#pragma once

#include "operations/backup/image_stream.h"

namespace DaProcessor {

class ArchiveFile final : public ImageStream {
 public:
  ArchiveFile(ImageArchive& owner, std::unique_ptr<i_dir> directory, const String& name);

  String GetLocationText() const override;
  LocationKind GetLocationKind() const override;
  bool IsFileLocation() const override { return true; }
  i_dir* GetDirectory() override { return directory_.get(); }

  bool Login(const String& user_name, const String& password) override;
  bool Control(FileRequest& request) override;
  int64_t GetSpeedLimit() const override;

 private:
  std::unique_ptr<o_file> OpenOutput(bool& append, uint64_t volume_size, ErrorRef& error) override;
  std::unique_ptr<ri_file> OpenInput(const Uuid& pit, ErrorRef& error) override;

  // Null without an error when the owner agrees to a new, full archive instead.
  std::unique_ptr<o_file> OpenForAppending(const backupmedia::VolumeOptions& options,
                                           ErrorRef& error);
  ErrorRef AskToStartAnew(const ErrorRef& reason);

  std::unique_ptr<i_dir> directory_;
};

}  // namespace DaProcessor
