// How the toolkit reports its own misuse. All take a C format.
#pragma once

// Closes the display, prints the message and aborts.
[[noreturn, gnu::format(printf, 1, 2)]] void uifatal(const char* format, ...);
// To the error stream; the display stays open.
[[gnu::format(printf, 1, 2)]] void uiwarn(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void uinote(const char* format, ...);
// Closes the display and prints where the assertion stands, but returns.
void uiassertfailed(const char* expression, const char* file, int line);

inline int traceLevel = 0;
// Prints only when `level` is below traceLevel.
[[gnu::format(printf, 2, 3)]] void uitraceat(int level, const char* format, ...);
