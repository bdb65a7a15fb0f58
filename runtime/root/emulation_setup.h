// The one-time emulation set-up: what the application's Emulator (Emulator::Instance, defined
// here) runs after it is built, and what a test runs on an Emulator of its own to get the
// application's handler table.
#pragma once

namespace emu2 {

class Emulator;

// Registers the import-slot routines and every handler group on the Emulator's runtime, in the
// set-up's order, before any guest code. Emulator::Instance runs it exactly once, under its
// once-flag; each run is counted in the Emulator (setup_runs()).
void RunEmulationSetup(Emulator& emulator);

}  // namespace emu2
