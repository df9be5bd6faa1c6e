// The two bases of concrete drivers. They differ in how their directories read a caller's paths.

#pragma once

#include "files/driver/file_system_driver.h"

// Every volume sees itself as "C:\"; giving it its real letter is the name space's business.
class FileSystemDriverWindows : public FileSystemDriver {
 public:
  std::unique_ptr<rio_dir> GetRoot() final;
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) final;

 protected:
  using FileSystemDriver::FileSystemDriver;

 private:
  class DirReference;
};

// The root is "/", and "/" is the only character that a name cannot hold.
class FileSystemDriverPosix : public FileSystemDriver {
 public:
  std::unique_ptr<rio_dir> GetRoot() final;
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) final;

 protected:
  using FileSystemDriver::FileSystemDriver;

 private:
  class DirReference;
};
