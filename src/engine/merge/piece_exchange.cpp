#include "engine/merge/piece_exchange.h"

namespace parter_operation {

PieceExchange::PieceExchange(uint64_t size, uint64_t piece)
    : size_(size), piece_(piece), whole_pieces_(size / piece), head_(size % piece) {
  // q ÷ 2 rounded up steps.
  if (whole_pieces_ != 0) last_step_ = (whole_pieces_ + 1) / 2 - 1;
}

std::vector<PieceTransfer> PieceExchange::NextStep() {
  using enum PieceTransfer::Kind;
  std::vector<PieceTransfer> transfers;
  if (finished()) return transfers;
  const uint64_t position = step_ * piece_;
  const bool last = step_ == last_step_;
  const bool even = whole_pieces_ % 2 == 0;

  // The k-th piece from the front, which belongs k pieces before the end.
  transfers.push_back({kRead, 0, position, piece_});
  if (step_ == 0) {
    if (head_ != 0) {
      transfers.push_back({kRead, 1, size_ - head_, head_});
      transfers.push_back({kWrite, 1, 0, head_});
    }
  } else {
    // The piece from the back that the step before took out.
    transfers.push_back({kWrite, 1, position + head_ - piece_, piece_});
  }
  // The piece in the middle of an odd count stays alone.
  if (!last || even) transfers.push_back({kRead, 1, size_ - head_ - position - piece_, piece_});
  transfers.push_back({kWrite, 0, size_ - position - piece_, piece_});
  ++step_;
  if (last && even) transfers.push_back({kWrite, 1, head_ + position, piece_});
  return transfers;
}

}  // namespace parter_operation
