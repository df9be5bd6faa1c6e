// Times the deflate encoders and inflaters that could write and read the image's chunks, on one
// core, chunk by chunk as a backup cuts them: ours (the fast encoder behind compression "normal"),
// zlib, libdeflate and ISA-L's igzip. Every stream
// that an encoder writes is inflated by every inflater, and must give the chunk back: the archive's
// streams are zlib streams whoever writes them.
//
// Usage: bench_compressors FILE [MIB [PASSES]]: the first MIB MiB of FILE (64 by default), such as
// the allocated blocks of bench/run's source. Prints, for each encoder, MB/s of processor time
// (the best of the passes), the stored size against the data, and then MB/s of each inflater on
// its streams.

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
};

struct Decoder {
  std::string name;
  Decode decode;
};

size_t ZlibEncode(int level, const Bytes& input, Bytes& output) {
  uLongf size = output.size();
  if (compress2(output.data(), &size, input.data(), input.size(), level) != Z_OK) std::abort();
  return size;
}

Encoder LibdeflateEncoder(int level) {
  std::shared_ptr<libdeflate_compressor> compressor(libdeflate_alloc_compressor(level),
                                                    libdeflate_free_compressor);
  return {"libdeflate " + std::to_string(level), [compressor](const Bytes& input, Bytes& output) {
            const size_t size = libdeflate_zlib_compress(compressor.get(), input.data(),
                                                         input.size(), output.data(), output.size());
            if (size == 0) std::abort();
            return size;
          }};
}

Encoder IsalEncoder(int level) {
  static constexpr size_t kLevelBuffers[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                             ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
  auto buffer = std::make_shared<Bytes>(kLevelBuffers[level]);
  return {"igzip " + std::to_string(level), [buffer, level](const Bytes& input, Bytes& output) {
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
          }};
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
       }},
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
  std::printf("%zu chunks of %zu KiB, %d passes, one core; MB/s of processor time\n",
              chunks.size(), kChunk >> 10, passes);

  // The program's levels: "normal" is the fast encoder, "high" zlib's 3, "maximum" zlib's 9.
  std::vector<Encoder> encoders = {
      {"ours (normal)",
       [](const Bytes& input, Bytes& output) { return resizer::FastZipEncode(input, output); }},
      LibdeflateEncoder(1),
      IsalEncoder(0),
      IsalEncoder(1),
      {"zlib 3 (high)",
       [](const Bytes& input, Bytes& output) { return ZlibEncode(3, input, output); }},
      LibdeflateEncoder(3),
      LibdeflateEncoder(6),
      IsalEncoder(2),
      IsalEncoder(3),
      {"zlib 9 (maximum)",
       [](const Bytes& input, Bytes& output) { return ZlibEncode(9, input, output); }},
      LibdeflateEncoder(9),
      LibdeflateEncoder(12),
  };
  const std::vector<Decoder> decoders = Decoders();

  std::printf("%-18s %9s %8s", "encoder", "deflate", "size");
  for (const Decoder& decoder : decoders) std::printf(" %16s", decoder.name.c_str());
  std::printf("\n");
  for (const Encoder& encoder : encoders) {
    std::vector<Bytes> streams(chunks.size(), Bytes(kChunk + kChunk / 8 + 1024));
    std::vector<size_t> sizes(chunks.size());
    const double deflate = Rate(data.size(), passes, [&] {
      for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        sizes[chunk] = encoder.encode(chunks[chunk], streams[chunk]);
      }
    });
    size_t stored = 0;
    for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
      streams[chunk].resize(sizes[chunk]);
      stored += sizes[chunk];
    }
    std::printf("%-18s %9.0f %7.1f%%", encoder.name.c_str(), deflate, 100.0 * stored / data.size());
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
      if (all_right) {
        std::printf(" %16.0f", inflate);
      } else {
        std::printf(" %16s", "WRONG");
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
