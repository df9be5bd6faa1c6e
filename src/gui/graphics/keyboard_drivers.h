// The choice between the two keyboard drivers.
#pragma once

// Takes over the keyboard interrupt. Without usable layouts it reads keystrokes from the BIOS
// instead, which knows no layouts, lights or separate releases.
void grCreateKeyboard();
void grDestroyKeyboard();
