// The record of what the guest asked for and nobody answered: messages that no guest method and
// no host handler answers, and guest calls to addresses with no function. Each is logged once,
// at level error, the first time it happens, and counted every time; when the process ends, a
// summary of the counts is logged. The guest goes on with a zero result in both cases.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace emu2 {

// The count of one unanswered message or unknown address. Counters live as long as the process.
using MissCounter = std::atomic<uint64_t>;

// A message that nobody answers, as "<class>#<selector>": logged the first time, counted. Answers
// its counter, so that a send that finds the miss again in a cache can count it without a lock.
MissCounter* NoteUnansweredMessage(std::string entry);

// A guest call to an address (Thumb bit cleared) that has no function: logged the first time,
// counted.
void NoteUnknownGuestCall(uint32_t key);

// What was missed so far with its count, sorted by name or address (diagnostics, tests).
std::vector<std::pair<std::string, uint64_t>> UnansweredMessageCounts();
std::vector<std::pair<uint32_t, uint64_t>> UnknownGuestCallCounts();

// The lines of the exit summary (empty when nothing was missed); LogMissSummary logs them. The
// summary is logged once when the process ends, after the first miss.
std::vector<std::string> MissSummaryLines();
void LogMissSummary();

}  // namespace emu2
