// Times the deflate encoders and inflaters that could write and read the image's chunks, on one
// core, chunk by chunk as a backup cuts them: ours (the fast encoder behind compression "normal"),
// zlib, libdeflate and ISA-L's igzip; and for compression "none", whose stored copy carries an
// Adler-32, the Adler-32 of each. Every stream that an encoder writes is inflated by every
// inflater, and must give the chunk back: the archive's streams are zlib streams whoever writes
// them.
//
// Usage: bench_compressors FILE [MIB [PASSES]]: the first MIB MiB of FILE (64 by default), such as
// the allocated blocks of bench/run's source. Prints, for each encoder, MB/s of processor time
// (the best of the passes), the stored size against the data, and then MB/s of each inflater on
// its streams. Then a goal for each level, met or MISSED: no encoder of the level is faster than
// the one that the program uses at no larger a size, and no checksum faster than the one it uses;
// and one for reading: no inflater reads any encoder's streams faster than the program's. The exit
// status is 1 if a goal is missed.

#define ZLIB_CONST
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/adler32.h"
#include "imaging/image/fast_zip.h"
#include "isa-l/igzip_lib.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kChunk = 256 * 1024;  // As a backup cuts a partition.

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The best of `passes` runs of `work` over `bytes` bytes, in MB/s of processor time.
double Rate(size_t bytes, int passes, const std::function<void()>& work) {
  double best = 1e30;
  for (int pass = 0; pass < passes; ++pass) {
    const double start = ProcessorSeconds();
    work();
    best = std::min(best, ProcessorSeconds() - start);
  }
  return bytes / best / 1e6;
}

// Writes a zlib stream of `input` into `output`, which has room enough; returns its size.
using Encode = std::function<size_t(const Bytes& input, Bytes& output)>;
// Fills `output` with exactly what the stream holds; false where it fails.
using Decode = std::function<bool(const Bytes& stream, Bytes& output)>;

struct Encoder {
  std::string name;
  Encode encode;
  std::string level;  // The program's compression level whose encoder this could be.
  bool used = false;  // The one that the program uses there.
};

struct Decoder {
  std::string name;
  Decode decode;
  bool used = false;
};

// What each encoder gave: MB/s of deflating, the share of the data it stored, MB/s of each
// inflater on its streams (0 where one gave a chunk back wrong).
struct Measured {
  double deflate = 0;
  double size = 0;
  std::vector<double> inflate;
};

// Prints one goal line as bench/run does; returns whether it is met.
bool Goal(const std::string& goal, const std::string& figure, bool met) {
  std::printf("  %-44s %-30s %s\n", goal.c_str(), figure.c_str(), met ? "met" : "MISSED");
  return met;
}

size_t ZlibEncode(int level, const Bytes& input, Bytes& output) {
  uLongf size = output.size();
  if (compress2(output.data(), &size, input.data(), input.size(), level) != Z_OK) std::abort();
  return size;
}

Encoder LibdeflateEncoder(int level, const std::string& program_level, bool used = false) {
  std::shared_ptr<libdeflate_compressor> compressor(libdeflate_alloc_compressor(level),
                                                    libdeflate_free_compressor);
  return {"libdeflate " + std::to_string(level),
          [compressor](const Bytes& input, Bytes& output) {
            const size_t size = libdeflate_zlib_compress(
                compressor.get(), input.data(), input.size(), output.data(), output.size());
            if (size == 0) std::abort();
            return size;
          },
          program_level, used};
}

Encoder ZlibEncoder(int level, const std::string& program_level) {
  return {"zlib " + std::to_string(level),
          [level](const Bytes& input, Bytes& output) { return ZlibEncode(level, input, output); },
          program_level};
}

Encoder IsalEncoder(int level, const std::string& program_level) {
  static constexpr size_t kLevelBuffers[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                             ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
  auto buffer = std::make_shared<Bytes>(kLevelBuffers[level]);
  return {"igzip " + std::to_string(level),
          [buffer, level](const Bytes& input, Bytes& output) {
            isal_zstream stream;
            isal_deflate_stateless_init(&stream);
            stream.level = level;
            stream.level_buf = buffer->data();
            stream.level_buf_size = buffer->size();
            stream.gzip_flag = IGZIP_ZLIB;
            stream.end_of_stream = 1;
            stream.flush = NO_FLUSH;
            stream.next_in = const_cast<uint8_t*>(input.data());
            stream.avail_in = input.size();
            stream.next_out = output.data();
            stream.avail_out = output.size();
            if (isal_deflate_stateless(&stream) != COMP_OK) std::abort();
            return static_cast<size_t>(stream.total_out);
          },
          program_level};
}

std::vector<Decoder> Decoders() {
  std::shared_ptr<libdeflate_decompressor> libdeflate(libdeflate_alloc_decompressor(),
                                                      libdeflate_free_decompressor);
  return {
      {"zlib",
       [](const Bytes& stream, Bytes& output) {
         uLongf size = output.size();
         return uncompress(output.data(), &size, stream.data(), stream.size()) == Z_OK &&
                size == output.size();
       }},
      {"libdeflate",
       [libdeflate](const Bytes& stream, Bytes& output) {
         size_t size = 0;
         return libdeflate_zlib_decompress(libdeflate.get(), stream.data(), stream.size(),
                                           output.data(), output.size(),
                                           &size) == LIBDEFLATE_SUCCESS &&
                size == output.size();
       },
       true},
      {"igzip",
       [](const Bytes& stream, Bytes& output) {
         inflate_state state;
         isal_inflate_init(&state);
         state.crc_flag = ISAL_ZLIB;
         state.next_in = const_cast<uint8_t*>(stream.data());
         state.avail_in = stream.size();
         state.next_out = output.data();
         state.avail_out = output.size();
         return isal_inflate_stateless(&state) == ISAL_DECOMP_OK &&
                state.total_out == output.size();
       }},
  };
}

// The Adler-32 of compression "none"'s stored copy, each library's; the sum is kept so that the
// work is not left out.
struct Checksum {
  std::string name;
  std::function<uint32_t(const Bytes& chunk)> sum;
  bool used = false;
};

std::vector<Checksum> Checksums() {
  return {
      {"zlib",
       [](const Bytes& chunk) {
         return static_cast<uint32_t>(adler32(1, chunk.data(), static_cast<uInt>(chunk.size())));
       }},
      {"libdeflate (ours)", [](const Bytes& chunk) { return resizer::Adler32(chunk); }, true},
      {"igzip",
       [](const Bytes& chunk) {
         return isal_adler32(1, chunk.data(), static_cast<uint64_t>(chunk.size()));
       }},
  };
}

// Compression "none": each checksum's rate, which must agree with the others'; whether the one
// that the program uses is the fastest.
bool MeasureChecksums(const std::vector<Bytes>& chunks, size_t bytes, int passes) {
  std::printf("\n%-18s %9s   (compression \"none\": the stored copy's Adler-32)\n", "checksum",
              "MB/s");
  const std::vector<Checksum> checksums = Checksums();
  std::vector<double> rates;
  std::vector<uint32_t> expected;
  for (const Bytes& chunk : chunks) expected.push_back(checksums.front().sum(chunk));
  for (const Checksum& checksum : checksums) {
    std::vector<uint32_t> sums(chunks.size());
    rates.push_back(Rate(bytes, passes, [&] {
      for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        sums[chunk] = checksum.sum(chunks[chunk]);
      }
    }));
    const bool agrees = sums == expected;
    if (!agrees) rates.back() = 0;
    std::printf("%-18s %9s\n", checksum.name.c_str(),
                agrees ? std::to_string(static_cast<int>(rates.back())).c_str() : "WRONG");
  }
  std::fflush(stdout);
  size_t fastest = 0;
  size_t used = 0;
  for (size_t index = 0; index < checksums.size(); ++index) {
    if (rates[index] > rates[fastest]) fastest = index;
    if (checksums[index].used) used = index;
  }
  return fastest == used;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_compressors FILE [MIB [PASSES]]\n");
    return 2;
  }
  const size_t limit = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64) << 20;
  const int passes = argc > 3 ? std::atoi(argv[3]) : 3;
  std::ifstream file(argv[1], std::ios::binary);
  Bytes data(limit);
  file.read(reinterpret_cast<char*>(data.data()), data.size());
  data.resize(file.gcount() - file.gcount() % kChunk);
  std::vector<Bytes> chunks;
  for (size_t at = 0; at < data.size(); at += kChunk) {
    chunks.emplace_back(data.begin() + at, data.begin() + at + kChunk);
  }
  if (chunks.empty()) {
    std::fprintf(stderr, "%s holds less than one chunk\n", argv[1]);
    return 2;
  }
  std::printf("%zu chunks of %zu KiB, %d passes, one core; MB/s of processor time\n", chunks.size(),
              kChunk >> 10, passes);

  // The program's levels: "normal" is the fast encoder, whose bytes are its own; "high" (level 5)
  // and "maximum" (level 11) are zlib's 3 and 9, which libdeflate writes at the same numbers.
  const std::string normal = "normal";
  const std::string high = "high";
  const std::string maximum = "maximum";
  std::vector<Encoder> encoders = {
      {"ours (normal)",
       [](const Bytes& input, Bytes& output) { return resizer::FastZipEncode(input, output); },
       normal, true},
      LibdeflateEncoder(1, normal),
      IsalEncoder(0, normal),
      IsalEncoder(1, normal),
      ZlibEncoder(3, high),
      LibdeflateEncoder(3, high, true),
      LibdeflateEncoder(6, high),
      IsalEncoder(2, high),
      IsalEncoder(3, high),
      ZlibEncoder(9, maximum),
      LibdeflateEncoder(9, maximum, true),
      LibdeflateEncoder(12, maximum),
  };
  const std::vector<Decoder> decoders = Decoders();

  std::printf("%-18s %9s %8s", "encoder", "deflate", "size");
  for (const Decoder& decoder : decoders) std::printf(" %16s", decoder.name.c_str());
  std::printf("\n");
  std::vector<Measured> measured;
  for (const Encoder& encoder : encoders) {
    Measured& figures = measured.emplace_back();
    std::vector<Bytes> streams(chunks.size(), Bytes(kChunk + kChunk / 8 + 1024));
    std::vector<size_t> sizes(chunks.size());
    figures.deflate = Rate(data.size(), passes, [&] {
      for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        sizes[chunk] = encoder.encode(chunks[chunk], streams[chunk]);
      }
    });
    size_t stored = 0;
    for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
      streams[chunk].resize(sizes[chunk]);
      stored += sizes[chunk];
    }
    figures.size = static_cast<double>(stored) / data.size();
    std::printf("%-18s %9.0f %7.1f%%", encoder.name.c_str(), figures.deflate, 100 * figures.size);
    for (const Decoder& decoder : decoders) {
      std::vector<Bytes> outputs(chunks.size(), Bytes(kChunk));
      std::vector<char> decoded(chunks.size());
      const double inflate = Rate(data.size(), passes, [&] {
        for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
          decoded[chunk] = decoder.decode(streams[chunk], outputs[chunk]);
        }
      });
      bool all_right = true;
      for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        all_right &= decoded[chunk] && outputs[chunk] == chunks[chunk];
      }
      figures.inflate.push_back(all_right ? inflate : 0);
      if (all_right) {
        std::printf(" %16.0f", inflate);
      } else {
        std::printf(" %16s", "WRONG");
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  const bool checksum_met = MeasureChecksums(chunks, data.size(), passes);

  std::printf("\ngoals\n");
  bool met = Goal("none: no Adler-32 faster than ours", "", checksum_met);
  for (const std::string& level : {normal, high, maximum}) {
    size_t used = 0;
    for (size_t index = 0; index < encoders.size(); ++index) {
      if (encoders[index].level == level && encoders[index].used) used = index;
    }
    // Another encoder of the level that is faster and stores no more.
    std::string better;
    for (size_t index = 0; index < encoders.size(); ++index) {
      if (encoders[index].level == level && index != used &&
          measured[index].deflate > measured[used].deflate &&
          measured[index].size <= measured[used].size) {
        better = encoders[index].name;
      }
    }
    char figure[96];
    std::snprintf(figure, sizeof figure, "%s, %.0f MB/s, %.1f%%", encoders[used].name.c_str(),
                  measured[used].deflate, 100 * measured[used].size);
    met &= Goal(level + ": none faster at no larger a size",
                figure + (better.empty() ? "" : "; " + better + " beats it"), better.empty());
  }
  size_t reader = 0;
  for (size_t index = 0; index < decoders.size(); ++index) {
    if (decoders[index].used) reader = index;
  }
  // The streams of an encoder that another inflater reads faster than ours.
  std::string slower;
  for (size_t index = 0; index < encoders.size(); ++index) {
    const std::vector<double>& rates = measured[index].inflate;
    if (rates[reader] == 0 || *std::ranges::max_element(rates) > rates[reader]) {
      slower += (slower.empty() ? "" : ", ") + encoders[index].name;
    }
  }
  met &= Goal("every level read: none faster than " + decoders[reader].name,
              slower.empty() ? "" : "not on " + slower, slower.empty());
  return met ? 0 : 1;
}
