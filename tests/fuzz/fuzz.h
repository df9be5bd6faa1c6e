// What the fuzz targets share. Each target is one source file that defines its input with
// FUZZ_TARGET(name); the fuzz build makes it a program of its own, and the normal build replays the
// inputs under crashers/<name>/ through it as an ordinary test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"

namespace fuzz {

using Input = std::span<const uint8_t>;
using Target = void (*)(Input input);

bool Register(const char* name, Target target);

// A hash of the content of each file that could be read whole, by its path.
using Contents = std::map<std::u16string, uint64_t>;

// Lists everything below `directory` and reads every file, swallowing each failure as it comes.
void ReadTree(i_dir& directory, Contents* contents = nullptr);

// Enters every folder below `root` once, as the walk that names what a backup would keep as read
// does, and takes each entry's error as it does; reads no file. A volume of `volume_bytes` holds
// fewer entries than it has room for, so a walk that meets more lists without end, and aborts.
void ListEveryFolder(i_dir& root, uint64_t volume_bytes);

// Runs `work` and swallows whatever it throws: hostile input may fail in any way but a crash.
template <class Work>
void Survive(Work&& work) {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace fuzz

#ifdef STELVARIN_FUZZ_ENGINE
#define FUZZ_TARGET(name)                                                   \
  static void name##_input(fuzz::Input input);                              \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    name##_input({data, size});                                             \
    return 0;                                                               \
  }                                                                         \
  static void name##_input(fuzz::Input input)
#else
#define FUZZ_TARGET(name)                                                                \
  static void name##_input(fuzz::Input input);                                           \
  [[maybe_unused]] static const bool name##_known = fuzz::Register(#name, name##_input); \
  static void name##_input(fuzz::Input input)
#endif
