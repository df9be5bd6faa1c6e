/*
 * Finds the settings file from the program's path and supplies the file operations that the base
 * registry's parsing and unparsing rely on. Reading works on a copy of the whole file in memory,
 * while writing goes straight to an open file and gathers failures until it is closed. The two
 * file classes share only an empty-handed base, so each operation must get a file from the
 * matching open call.
 */
#include "gui/application/registry.h"

#include "files/layer/file_names.h"
#include "files/layer/process_root.h"
#include "runtime/base/file.h"

namespace {

// The whole file is read at the opening, so that a line is taken from memory byte by byte.
class ReadFile final : public UiSettingsFile {
 public:
  explicit ReadFile(Bytes bytes) : bytes_(std::move(bytes)) {}

  // No value means the end of the data or a limit of 0, whereas a blank line gives an empty
  // string. A line longer than the limit comes in pieces: "abcdef" with a limit of 4 gives "abcd",
  // then "ef". Carriage returns are dropped wherever they stand and do not count towards the
  // limit.
  std::optional<std::string> readLine(size_t limit) {
    if (position_ >= bytes_.size() || limit == 0) return std::nullopt;
    std::string line;
    while (position_ < bytes_.size() && line.size() < limit) {
      const char byte = static_cast<char>(bytes_[position_++]);
      if (byte == '\n') break;
      if (byte != '\r') line += byte;
    }
    return line;
  }

 private:
  Bytes bytes_;
  size_t position_ = 0;
};

class WriteFile final : public UiSettingsFile {
 public:
  WriteFile(std::unique_ptr<rio_dir> folder, std::unique_ptr<o_file> file)
      : folder_(std::move(folder)), file_(std::move(file)) {}

  void write(std::string_view text) {
    // One failure is remembered for good, so a later write that succeeds cannot hide it; close()
    // reports it.
    if (!stream_write_exact(*file_, AsBytes(text))) failed_ = true;
  }
  bool close() {
    // The flush comes before the check so that an error in writing out buffered text still counts.
    // The file is gone afterwards, so neither write() nor close() may follow.
    file_->Flush();
    const bool written = file_->ok() && !failed_;
    file_.reset();
    return written;
  }

 private:
  static ConstByteSpan AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }

  // The folder is declared before the file, so it is destroyed after the file that was opened
  // through it.
  std::unique_ptr<rio_dir> folder_;
  std::unique_ptr<o_file> file_;
  bool failed_ = false;
};

// The process's root has one last error for all threads; a folder of our own has its own.
std::unique_ptr<rio_dir> openRoot() { return process_root_dir()->OpenDir(u"."); }

}  // namespace

UI_DEFINE_CLASS(CvRegistry, UiRegistry);

UiString CvRegistry::fileNameFor(const UiString& program_path) {
  const std::u16string_view path = program_path.view();
  const size_t name_start = path.find_last_of(u'/') + 1;  // npos + 1 is 0
  const size_t dot = path.rfind(u'.');
  // The dot must lie inside the file name and not begin it. "/opt/tool.exe" gives "/opt/tool.ini",
  // but in "/opt/app.v2/tool" the last dot is at 8 and the name starts at 12, so the result is
  // "/opt/app.v2/tool.ini". Likewise "/opt/.tool" becomes "/opt/.tool.ini".
  const bool has_extension = dot != path.npos && dot > name_start;
  std::u16string name(has_extension ? path.substr(0, dot) : path);
  return UiString(name + u".ini");
}

UiString CvRegistry::fileName() const { return fileNameFor(UiString(ProgramPathUtf16())); }

bool CvRegistry::read() { return parseFile(fileName(), /*mark=*/false); }

bool CvRegistry::write() {
  const bool written = unparseFile(fileName());
  return written;
}

std::unique_ptr<UiSettingsFile> CvRegistry::openRead(const UiString& path) {
  const std::unique_ptr<rio_dir> root = openRoot();
  if (!root) return nullptr;
  const std::unique_ptr<i_file> file = root->OpenFile(path.view(), /*shared=*/true);
  if (!file || file->failed()) return nullptr;
  Bytes bytes = stream_read_rest(*file);
  // A read that breaks off counts as no file at all, so half the settings are never parsed.
  if (file->failed()) return nullptr;
  return std::make_unique<ReadFile>(std::move(bytes));
}

std::unique_ptr<UiSettingsFile> CvRegistry::openWrite(const UiString& path) {
  std::unique_ptr<rio_dir> root = openRoot();
  if (!root) return nullptr;
  std::unique_ptr<o_file> file = root->CreateFile(path.view(), /*shared=*/false);
  if (!file || file->failed()) return nullptr;
  return std::make_unique<WriteFile>(std::move(root), std::move(file));
}

std::optional<std::string> CvRegistry::readLine(UiSettingsFile& file, size_t limit) {
  return static_cast<ReadFile&>(file).readLine(limit);
}

void CvRegistry::writeText(UiSettingsFile& file, std::string_view text) {
  static_cast<WriteFile&>(file).write(text);
}

void CvRegistry::writeLineEnd(UiSettingsFile& file) { writeText(file, "\r\n"); }

bool CvRegistry::closeFile(UiSettingsFile& file, bool reading) {
  // A file read from memory has nothing left to fail, so closing it succeeds.
  return reading || static_cast<WriteFile&>(file).close();
}
