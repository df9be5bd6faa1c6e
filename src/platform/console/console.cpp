#include "platform/console/console.h"

#include <utility>

namespace platform {
namespace {

constinit Console* attached = nullptr;

}  // namespace

Console* Console::Attached() { return attached; }

Console::Console() : previous_(std::exchange(attached, this)) {}

Console::~Console() { attached = previous_; }

}  // namespace platform
