// A file that was moved piece by piece from its end arrives with its pieces in reverse order:
//
//   F[S-Q, S)  F[S-2Q, S-Q)  ...  F[r, r+Q)  F[0, r)
//
// with F the file, S its size, Q the piece, q = S div Q whole pieces and r = S mod Q bytes of head.
// This puts it back in order in place, two pieces a step, with two buffers of Q bytes: step k takes
// the k-th piece from the front to its place at the back, and the k-th from the back, one step
// later, to its place at the front. After the last step of an even q the second buffer still waits
// to be written. Between two steps that buffer holds bytes that exist nowhere else.
#pragma once

#include <cstdint>
#include <vector>

namespace parter_operation {

struct PieceTransfer {
  enum class Kind { kRead, kWrite };
  Kind kind;
  int buffer;  // 0 or 1
  uint64_t position;
  uint64_t length;
};

class PieceExchange {
 public:
  PieceExchange(uint64_t size, uint64_t piece);

  // A file of less than one piece is in order already.
  bool finished() const { return whole_pieces_ == 0 || step_ > last_step_; }
  // The transfers of the next step, in the order in which they must happen.
  std::vector<PieceTransfer> NextStep();
  uint64_t steps() const { return whole_pieces_ == 0 ? 0 : last_step_ + 1; }

 private:
  uint64_t size_;
  uint64_t piece_;
  uint64_t whole_pieces_;
  uint64_t head_;
  uint64_t last_step_ = 0;
  uint64_t step_ = 0;
};

}  // namespace parter_operation
