// Output for debugging the scheduler. It uses neither the heap nor buffered streams, and is
// discarded until a sink is selected.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string_view>

#include "runtime/scheduler/thread_queue.h"

// Says on standard output what did not hold, and ends the program.
[[noreturn]] void AssertFailed(const char* expression,
                               std::source_location where = std::source_location::current());

void DebugToNowhere();
void DebugToStandardOutput();
// `port` is 1 to 4. Nothing changes if the machine lacks it, if the speed is 0, or if a serial port
// is the sink already.
void DebugToSerial(unsigned port, uint32_t bits_per_second);

struct DebugArgument {
  DebugArgument(const char* text) : text(text) {}
  DebugArgument(const void* address) : number(reinterpret_cast<uintptr_t>(address)) {}
  DebugArgument(std::integral auto value) : number(static_cast<uint32_t>(value)) {}

  std::string_view text;
  uint64_t number = 0;
};

// All give the number of characters written; a line feed is written as CR LF.
int DebugPutChar(char character);
int DebugPuts(std::string_view line);
int DebugFormat(std::string_view format, std::initializer_list<DebugArgument> arguments);

// Knows %s, %u, %% and the hexadecimal %x, %X and %p, without widths or flags. Anything else is
// written as it stands.
template <typename... Arguments>
int DebugPrintf(std::string_view format, const Arguments&... arguments) {
  return DebugFormat(format, {DebugArgument(arguments)...});
}

void DumpThreads();
void DumpThread(const ThreadScheduler::Thread& thread);
void DumpWaitList(const ThreadScheduler::WaitList& list);
