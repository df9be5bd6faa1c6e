// How a driver-injection pass reaches the user: its progress, whether the user has cancelled, and
// the questions the install engine cannot answer itself: no driver for a device, a missing file,
// an unreachable driver storage, a file that cannot be copied with the rest of its driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/batch/commit.h"
#include "installed/drivers/driver_model.h"

class i_dir;

namespace ZazedadOzudedur {

class InstallDriversCallback {
 public:
  virtual ~InstallDriversCallback() = default;
  // The percentage done of the current location.
  virtual void ReportProgress(uint32_t percent) = 0;
  virtual bool IsCancelled() = 0;
  // Null: no folder to look in.
  virtual std::shared_ptr<i_dir> OnDriverNotFound(const std::string& device_id) = 0;
  virtual std::shared_ptr<i_dir> OnFileNotFound(const Processor::String& manufacturer,
                                                const Processor::String& model,
                                                const Processor::String& file_name) = 0;
  virtual void OnStorageUnavailable(DriverStorage& storage) = 0;
  // The file at `path`, which the driver names, is left out of the driver's copy: its name would
  // lead out of the driver's folder. False when the pass is not to go on without it.
  virtual bool OnFileLeftOut(const Processor::String& path) = 0;
};

// The codes of the questions about a driver storage that cannot be reached, a device without a
// driver and a driver's file that is missing. Skip all goes on without any of that kind.
inline constexpr uint32_t kStorageUnreachableCode = 0x1D0193;
inline constexpr uint32_t kDriverMissingCode = 0x1D0194;
inline constexpr uint32_t kFileMissingCode = 0x1D0195;
// The code of the question about a driver's file that is left out of the copy. Skipping it leaves
// out that file alone, so a caller without a user may do so.
inline constexpr uint32_t kFileLeftOutQuestion = 0x1D0196;

// One pass over an ordered list of locations (the names of the systems treated). Without a driver
// callback the questions go to the messenger of `owner`; Skip all holds for its kind until the pass
// ends, and any answer but Skip, Skip all or Retry cancels the pass.
class InstDrvCallback final : public InstallDriversCallback {
 public:
  InstDrvCallback(Processor::AutoRef<DriverCallback> driver_callback,
                  std::vector<Processor::String> locations,
                  Processor::AutoRef<Processor::Progress> owner, std::atomic<bool>& cancelled);

  void NextLocation();

  void ReportProgress(uint32_t percent) override;
  bool IsCancelled() override;
  std::shared_ptr<i_dir> OnDriverNotFound(const std::string& device_id) override;
  std::shared_ptr<i_dir> OnFileNotFound(const Processor::String& manufacturer,
                                        const Processor::String& model,
                                        const Processor::String& file_name) override;
  void OnStorageUnavailable(DriverStorage& storage) override;
  bool OnFileLeftOut(const Processor::String& path) override;
  // The files that drivers named and that the pass went on without, as their questions named
  // them: those drivers are not installed whole.
  const std::vector<Processor::String>& FilesLeftOut() const { return files_left_out_; }
  bool LeftOutFiles() const { return !files_left_out_.empty(); }

 private:
  enum SkipAll : uint32_t { kSkipDrivers = 1, kSkipFiles = 2, kSkipStorages = 4, kSkipLeftOut = 8 };

  Processor::AutoRef<Processor::Messenger> GetMessenger();
  const Processor::String& Location() const;
  // Asks once; false when the answer cancelled the pass.
  void Settle(Processor::MessageFlags answer, SkipAll kind);

  Processor::AutoRef<Processor::Progress> owner_;
  std::vector<Processor::String> locations_;
  size_t current_ = 0;
  uint32_t skip_ = 0;
  std::vector<Processor::String> files_left_out_;
  std::atomic<bool>& cancelled_;
  Processor::AutoRef<DriverCallback> driver_callback_;
};

// A driver known only by its two names, for the missing-file question of a driver callback.
Processor::AutoRef<Driver> CreateSimpleDriver(const Processor::String& manufacturer,
                                              const Processor::String& model);

}  // namespace ZazedadOzudedur
