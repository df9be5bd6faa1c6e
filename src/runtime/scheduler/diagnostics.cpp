/*
 * Sends debugging text one character at a time through a replaceable function pointer, the sink.
 * Formatting, line output and the thread dumps all come down to DebugPutChar, so the carriage
 * return is added in one place and the counts add up from what the sink answers. A failed
 * assertion goes through stdio instead, so it is reported even while debug output is discarded.
 */
#include "runtime/scheduler/diagnostics.h"

#include <array>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/machine.h"
#include "platform/process.h"
#include "runtime/scheduler/thread_record.h"

using ThreadScheduler::Thread;

namespace {

using Sink = bool (*)(char character);

constinit std::ostream* serial_port = nullptr;

// Answers true, so DebugPuts("ab") gives 4 even though nothing is shown: two letters, CR and LF.
bool Discard(char /*character*/) { return true; }
// Uses serial_port unchecked, which is why DebugToSerial stores the port before it installs this
// sink.
bool WriteSerial(char character) { return serial_port->put(character).flush().good(); }

constinit Sink sink = &Discard;

int PutText(std::string_view text) {
  int written = 0;
  for (const char character : text) written += DebugPutChar(character);
  return written;
}

int PutNumber(uint64_t number, int base) {
  // Fits the longest decimal value, 18446744073709551615, which has 20 digits; a base below 10
  // could need more.
  std::array<char, 20> digits;
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number, base).ptr;
  int written = 0;
  for (const char* digit = digits.data(); digit != end; ++digit) {
    written += DebugPutChar(static_cast<char>(std::toupper(*digit)));
  }
  return written;
}

int PutArgument(char conversion, const DebugArgument& argument) {
  // The conversion picks the field, whatever the argument was made from: %s with an integer writes
  // nothing, and %u with a string writes 0.
  if (conversion == 's') return PutText(argument.text);
  return PutNumber(argument.number, conversion == 'u' ? 10 : 16);
}

const char* StateName(ThreadScheduler::ThreadState state) {
  // Indexed by the enumerator's value, so the names must keep the order of ThreadState.
  constexpr std::array kNames = {"RUNNING", "READY_TO_RUN", "TIMEOUT", "SUSPENDED", "TERMINATED"};
  return kNames[static_cast<size_t>(state)];
}

}  // namespace

void AssertFailed(const char* expression, std::source_location where) {
  std::printf("Assertion failed at %s line %u: %s\n", where.file_name(), where.line(), expression);
  std::fflush(stdout);
  std::raise(SIGABRT);
  // Reached if a handler for SIGABRT returns, because this function must not.
  platform::EndProgram(EXIT_FAILURE);
}

void DebugToNowhere() { sink = &Discard; }

void DebugToStandardOutput() { sink = &platform::WriteStandardOutput; }

void DebugToSerial(unsigned port, uint32_t bits_per_second) {
  const auto& ports = platform::ThisMachine().serial_ports;
  const bool present = port >= 1 && port <= ports.size() && ports[port - 1] != nullptr;
  if (sink == &WriteSerial || !present || bits_per_second == 0) return;
  serial_port = ports[port - 1];
  sink = &WriteSerial;
}

int DebugPutChar(char character) {
  const int carriage_return = character == '\n' ? sink('\r') : 0;
  return carriage_return + sink(character);
}

int DebugPuts(std::string_view line) {
  const int written = PutText(line);
  return written + DebugPutChar('\n');
}

int DebugFormat(std::string_view format, std::initializer_list<DebugArgument> arguments) {
  constexpr std::string_view kConversions = "suxXp";
  const DebugArgument* argument = arguments.begin();
  int written = 0;
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%' || at + 1 == format.size()) {
      written += DebugPutChar(format[at]);
      continue;
    }
    const char conversion = format[++at];
    // When the arguments run out, the conversion is written literally: "%u %u" with only 7 gives
    // "7 %u". Surplus arguments are ignored.
    if (kConversions.find(conversion) != std::string_view::npos && argument != arguments.end()) {
      written += PutArgument(conversion, *argument++);
    } else {
      written += PutText(conversion == '%' ? "%" : format.substr(at - 1, 2));
    }
  }
  return written;
}

void DumpThreads() {
  DebugPrintf("Threads dump. Current clock is %u\n", ThreadScheduler::TickClock());
  ThreadScheduler::AllThreads().ForEach(&DumpThread);
  DebugPrintf("MainThread=0x%p, IdleThread=0x%p\n\n", &ThreadScheduler::MainThread(),
              &ThreadScheduler::IdleThread());
}

void DumpThread(const Thread& thread) {
  // %x shows the whole address, since DebugArgument cuts integers to 32 bits but not pointers.
  DebugPrintf(
      "Thread 0x%x:\n  created at: %u sec\n  priority: %u\n  state: %s\n  state set at: %u\n"
      "  delay: %u\n",
      &thread, thread.created, thread.priority, StateName(thread.state), thread.state_set_at,
      thread.delay);
}

void DumpWaitList(const ThreadScheduler::WaitList& list) {
  DebugPrintf("Locked threads for signal %p:", &list);
  list.ForEach([](const Thread& thread) { DebugPrintf(" %p", &thread); });
  DebugPutChar('\n');
}
