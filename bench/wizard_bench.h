// What the benches of the wizards against stelvarin-script share: the clock, the median of the
// runs, and the source disk's files.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/test_disk.h"

namespace wizard_bench {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// MIB mebibytes in files of about 4 MiB, half of random bytes and half of text.
inline support::FileTree SourceFiles(int mib) {
  support::FileTree tree;
  const int files = std::max(2, mib / 4);
  const size_t size = size_t(mib) * kMiB / size_t(files);
  for (int index = 0; index < files; ++index) {
    const std::string name = "data/file" + std::to_string(index) + ".bin";
    if (index % 2 == 0) {
      tree[name] = support::RandomContent(size, uint32_t(index + 1));
    } else {
      std::string text;
      while (text.size() < size) text += "line " + std::to_string(text.size()) + " of the notes\n";
      text.resize(size);
      tree[name] = Bytes(text.begin(), text.end());
    }
  }
  return tree;
}

}  // namespace wizard_bench
