// The one-time emulation set-up that Emulator::Instance runs after constructing the Emulator.
#pragma once

namespace emu2 {

class Emulator;

// Runs exactly once per process, under the Emulator's once-flag, before any guest code.
void RunEmulationSetup(Emulator& emulator);

// How many times the set-up has run in this process (diagnostics; 1 after the first Instance).
int EmulationSetupRuns();

}  // namespace emu2
