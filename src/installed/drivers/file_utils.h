// Walks the plain files of a folder, or of a folder and everything below it, depth first.
#pragma once

#include <memory>
#include <string>

class i_dir;

namespace ZazedadOzudedur {

class FilesIterator {
 public:
  virtual ~FilesIterator() = default;
  // The next file starts at the first again.
  virtual void Reset() = 0;
  // The folder stays valid until the next call. False at the end, with the outputs unchanged.
  virtual bool Next(i_dir*& folder, std::u16string& name) = 0;
};

// The folder must outlive the walker. A null folder gives null.
std::unique_ptr<FilesIterator> CreatePlainIterator(i_dir* folder);
std::unique_ptr<FilesIterator> CreateRecursiveIterator(i_dir* folder);

}  // namespace ZazedadOzudedur
