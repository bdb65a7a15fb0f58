/*
 * Reads commands that a test appends to a script file, checks each complete line as it arrives,
 * and queues it with the frame it is due at. Poll then runs the due commands after each presented
 * frame. Add keeps a cursor that never falls below the frame after the current one and that wait
 * moves forward. So a command read at frame 10 after "wait 5" falls due at frame 16. Input
 * commands are checked and later applied by handing them to the command-line parser as "--option
 * frame:rest".
 */
#include "app/live_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "runtime/core/runtime/log.h"

namespace shell {

namespace {

// The command's word and the rest of the line after one space.
void Split(std::string_view line, std::string_view* word, std::string_view* rest) {
  // Without a space the whole line is the word and rest is empty.
  const size_t space = line.find(' ');
  *word = line.substr(0, space);
  *rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
}

// The input commands and their command-line options.
const char* OptionOf(std::string_view word) {
  if (word == "tap") return "--tap";
  if (word == "drag") return "--drag";
  if (word == "hold") return "--hold";
  if (word == "type") return "--type";
  if (word == "away") return "--away";
  return nullptr;
}

// Parses an input command as its option at `frame` into `options`' lists.
bool ParseInput(const char* option, std::string_view rest, int64_t frame, Options* options,
                std::string* error) {
  std::string name = option;
  // Example: "tap 10,20" at frame 7 becomes the arguments "--tap" "7:10,20", after a program name
  // in argv[0].
  std::string value = std::to_string(frame) + ":" + std::string(rest);
  char program[] = "varkorealm";
  char* argv[] = {program, name.data(), value.data()};
  return ParseOptions(3, argv, options, error);
}

}  // namespace

std::unique_ptr<LiveScript> LiveScript::Open(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LiveScript>(new LiveScript(fd));
}

LiveScript::~LiveScript() {
  if (fd_ >= 0) close(fd_);
}

bool LiveScript::Add(std::string_view line, int64_t frame, std::string* error) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  // Trailing spaces and carriage returns are trimmed first, so CRLF endings and lines of only
  // spaces are accepted.
  if (line.empty() || line.front() == '#') return true;
  // Every command, wait included, lifts the cursor to at least the next frame. So nothing is due
  // at the frame it was read after, and an earlier wait keeps its delay.
  cursor_ = std::max(cursor_, frame + 1);
  std::string_view word;
  std::string_view rest;
  Split(line, &word, &rest);
  if (word == "wait") {
    int64_t n = -1;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // from_chars must consume all of rest, so "5x", an empty count or a negative one is refused
    // and the wait adds nothing.
    if (ec != std::errc() || end != rest.data() + rest.size() || n < 0) {
      *error = "wait needs a count of 0 or more frames";
      return false;
    }
    cursor_ += n;
    return true;
  }
  if (const char* option = OptionOf(word)) {
    // Checked into a throwaway Options at frame 1 so a malformed input line is refused when read;
    // the real parse happens in Poll at the due frame.
    Options check;
    if (!ParseInput(option, rest, 1, &check, error)) return false;
  } else if (word == "snap" || word == "dump" || word == "mark") {
    if (rest.empty()) {
      *error = std::string(word) + " needs a text";
      return false;
    }
  } else if (word != "quit") {
    *error = "unknown command";
    return false;
  }
  // The trimmed line is kept and split again when due.
  pending_.push_back(Command{cursor_, std::string(line)});
  return true;
}

void LiveScript::ReadAppended(int64_t frame) {
  char buffer[4096];
  for (;;) {
    // Reads until read returns 0 or an error, so everything appended since the last poll is taken
    // now; the next poll continues from where this one stopped.
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nothing more appended yet (or an error: tried again next frame)
    partial_.append(buffer, static_cast<size_t>(n));
  }
  size_t start = 0;
  // Only newline-ended lines are added; the tail after the last newline stays in partial_ until
  // the rest of its line arrives.
  for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(partial_.data() + start, end - start);
    std::string error;
    if (!Add(line, frame, &error)) {
      // A malformed line is logged and dropped; the lines after it are still added.
      spdlog::error("[script] frame {}: \"{}\" skipped: {}", frame, line, error);
    }
  }
  partial_.erase(0, start);
}

void LiveScript::Poll(int64_t frame, Options* options, LiveFrameWork* due) {
  // With no descriptor, only lines given to Add are queued.
  if (fd_ >= 0) ReadAppended(frame);
  // In the order written: the commands of one frame keep their order.
  auto first_later = std::stable_partition(pending_.begin(), pending_.end(),
                                           [frame](const Command& c) { return c.frame <= frame; });
  // Due means at or before this frame, so a command whose frame has already passed still runs now.
  for (auto it = pending_.begin(); it != first_later; ++it) {
    spdlog::info("[script] frame {}: {}", frame, it->line);
    std::string_view word;
    std::string_view rest;
    Split(it->line, &word, &rest);
    std::string error;
    if (const char* option = OptionOf(word)) {
      // Parsed at the current frame, so the input lands in options as input of this very frame; a
      // failure here is only logged.
      if (!ParseInput(option, rest, frame, options, &error)) {
        spdlog::error("[script] frame {}: {}", frame, error);
      }
    } else if (word == "snap") {
      due->snapshots.emplace_back(rest);
    } else if (word == "dump") {
      due->dumps.emplace_back(rest);
    } else if (word == "mark") {
      due->marks.emplace_back(rest);
    } else if (word == "quit") {
      due->quit = true;
    }
  }
  // Only the commands just run are removed; the later ones keep their order for the next polls.
  pending_.erase(pending_.begin(), first_later);
}

}  // namespace shell
