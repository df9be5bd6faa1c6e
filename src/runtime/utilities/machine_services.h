// The machine and the process environment, as the rest of the system asks about them.
#pragma once

#include <cstdint>

#include "runtime/base/string.h"

// Major in the high byte.
uint16_t DosTrueVersion();

// Each stops at the largest value that fits, which also stands for "not known".
struct MemorySize {
  uint32_t total_bytes = 0;
  uint32_t free_bytes = 0;
};
MemorySize query_memory_size();

// Both flush the disks and end the program. They return only on a test's machine.
void reboot_machine();
void power_off_machine();

// Names and values are 8-bit text, a byte to a unit. A variable that is not set reads as empty.
Processor::String get_environment_variable(const Processor::String& name);
void set_environment_variable(const Processor::String& name, const Processor::String& value);
