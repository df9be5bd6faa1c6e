// Ending the program abruptly: on request, or on a fatal signal.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Sets what gives the screen back when the program ends abruptly; null for nothing. It may be
// called from a signal handler, on any host thread.
void SetScreenRestorer(void (*restore)());

// Restores the screen, flushes standard output and exits without running any destructor.
[[noreturn]] void EndProgram(int status);

// From now on SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM and SIGINT restore the screen and flush
// standard output. Then the handler that was there before runs, or the program ends with status
// 255. A signal that was being ignored stays so.
void InstallSignalHandlers();

// Unbuffered; false when the byte was not written.
bool WriteStandardOutput(char character);
// Unbuffered and without the stream's lock, which a parked thread may hold; false when not all of
// `text` was written.
bool WriteStandardError(std::string_view text);

bool StandardErrorIsTerminal();
// The width of that terminal; 0 when it is none or does not tell.
uint32_t StandardErrorColumns();

}  // namespace platform
