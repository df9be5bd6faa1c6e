#include "installed/drivers/driver_storage.h"

#include "disks/mount/volume_mount_manager.h"
#include "framework/text/trace.h"
#include "installed/drivers/driver_trace.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"

namespace ZazedadOzudedur {
namespace {

using Processor::String;
using Processor::trace_format;

// Hands a share's credentials to the name space before its path is opened.
struct ShareLogin : TaggedRequest<RequestTag("SPWD")> {
  String user_name;
  String password;
  String path;
};

class DriverStorageImpl : public Processor::Implements<DriverStorage> {
 public:
  DriverStorageImpl(const String& path, const String& user_name, const String& password)
      : path_(path), user_name_(user_name), password_(password) {}

  bool SetPath(const String& path) override {
    if (path.isEmpty()) return false;
    path_ = path;
    changed_ = true;
    return true;
  }
  const String& GetPath() override { return path_; }
  bool SetUserName(const String& name) override {
    user_name_ = name;
    changed_ = true;
    return true;
  }
  const String& GetUserName() override { return user_name_; }
  bool SetPassword(const String& password) override {
    password_ = password;
    changed_ = true;
    return true;
  }
  const String& GetPassword() override { return password_; }

  i_dir* Connect() override {
    if (!changed_) return folder_.get();
    folder_.reset();
    rio_dir* root = disks::mount_manager_root();
    if (!root) return nullptr;
    root->ClearError();
    if (!user_name_.isEmpty()) {
      ShareLogin login;
      login.user_name = user_name_;
      login.password = password_;
      login.path = path_;
      root->QueryExtension(login);
      // A name space that knows no log-on has nothing to refuse.
      if (root->failed() && !root->failed_with(FileError::kNotSupported)) {
        trace_format(Processor::kTraceError, kTraceCategory, 0,
                     u"GetDriverDir: Unable to set username('{0}') and password('{1}'), with "
                     u"error {2}",
                     user_name_, String(password_.isEmpty() ? u"" : u"*"),
                     static_cast<int64_t>(root->last_error().Code()));
        return nullptr;
      }
      root->ClearError();
    }
    std::unique_ptr<i_dir> folder = root->OpenDir(path_.View());
    if (folder && !folder->failed()) {
      const auto iterator = folder->CreateIterator();
      if (iterator && (iterator->ok() || iterator->at_end())) {
        folder_ = std::move(folder);
        changed_ = false;
        return folder_.get();
      }
    }
    trace_format(
        Processor::kTraceError, kTraceCategory, 0,
        u"GetDriverDir: Unable to open directory '{0}', with code {1}", path_,
        static_cast<int64_t>(folder ? folder->last_error().Code() : root->last_error().Code()));
    return nullptr;
  }

 private:
  String path_;
  String user_name_;
  String password_;
  std::unique_ptr<i_dir> folder_;
  bool changed_ = true;
};

class DriverStorageLocalImpl : public Processor::Implements<DriverStorage> {
 public:
  explicit DriverStorageLocalImpl(std::unique_ptr<i_dir> folder) : folder_(std::move(folder)) {}

  bool SetPath(const String& /*path*/) override { return false; }
  const String& GetPath() override { return no_text_; }
  bool SetUserName(const String& /*name*/) override { return false; }
  const String& GetUserName() override { return no_text_; }
  bool SetPassword(const String& /*password*/) override { return false; }
  const String& GetPassword() override { return no_text_; }
  i_dir* Connect() override { return folder_.get(); }

 private:
  std::unique_ptr<i_dir> folder_;
  const String no_text_;
};

}  // namespace

Processor::AutoRef<DriverStorage> CreateDriverStorage(const String& path, const String& user_name,
                                                      const String& password) {
  return Processor::MakeRef<DriverStorageImpl>(path, user_name, password);
}

Processor::AutoRef<DriverStorage> CreateLocalDriverStorage(std::unique_ptr<i_dir> folder) {
  if (!folder) return nullptr;
  return Processor::MakeRef<DriverStorageLocalImpl>(std::move(folder));
}

}  // namespace ZazedadOzudedur
