// Test helpers of the event log: a reader that undoes the scrambling and splits the records
// into fields, platform answers with a fixed clock, a keychain in memory and recorded uploads,
// and a fixture that gives each test a log directory and those answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/ostrel/track.h"
#include "common/platform/host_platform.h"
#include "common/platform/platform.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel::test {

using TrackRecord = std::vector<std::string>;

inline std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// XOR with the pattern by absolute file offset (the operation is its own inverse).
inline std::string descramble(const std::string& bytes) {
  std::string plain(bytes);
  for (size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<char>(static_cast<uint8_t>(plain[i]) ^ Track::kScramblePattern[i % 8]);
  }
  return plain;
}

// Splits plain bytes into records; false when they do not end on a record border.
inline bool parseTrackRecords(const std::string& plain, std::vector<TrackRecord>* records) {
  size_t at = 0;
  while (at < plain.size()) {
    size_t count = static_cast<uint8_t>(plain[at++]);
    TrackRecord record;
    for (size_t f = 0; f < count; ++f) {
      if (at + 2 > plain.size()) return false;
      size_t len = (static_cast<size_t>(static_cast<uint8_t>(plain[at])) << 8) |
                   static_cast<uint8_t>(plain[at + 1]);
      at += 2;
      if (at + len > plain.size()) return false;
      record.push_back(plain.substr(at, len));
      at += len;
    }
    records->push_back(std::move(record));
  }
  return true;
}

// The records of one log file; a malformed file fails the test.
inline std::vector<TrackRecord> readTrackLog(const std::string& path) {
  std::vector<TrackRecord> records;
  EXPECT_TRUE(parseTrackRecords(descramble(readFileBytes(path)), &records))
      << path << " does not end on a record border";
  return records;
}

// The event name of a record ("" when it has no "type" field).
inline std::string recordType(const TrackRecord& r) {
  for (size_t i = 0; i + 1 < r.size(); i += 2) {
    if (r[i] == "type") return r[i + 1];
  }
  return "";
}

// Device answers with a settable clock and recorded uploads.
class FakeTrackServices : public TrackServices {
 public:
  uint64_t now = 1700000000123ull;
  std::vector<std::string> uploads;  // "url dir"

  uint64_t currentTimeMillis() override { return now; }
  TrackDeviceInfo deviceInfo() override {
    TrackDeviceInfo d;
    d.networkInterfacesJson = "[]";
    d.hostName = "host1";
    d.hardwareModel = "iPhone5,1";
    d.systemVersion = "8.0";
    d.sharedDeviceId = "shared";
    d.uniqueDeviceId = "";
    return d;
  }
  void initiateLogUpload(const String& url, const String& dir) override {
    uploads.push_back(std::string(url.c_str()) + " " + dir.c_str());
  }
};

// A log directory of its own ("track" in the warning log's directory), the fake device answers
// and a platform of its own (its key-value store in memory) installed for each test; a session
// still open at the end is shut down.
class TrackLogTest : public WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    dir_ = logDir_.path() + "/track";
    std::filesystem::create_directory(dir_);
    previous_ = Track::setServices(&services_);
    installed_.emplace(&platform_);
  }
  void TearDown() override {
    if (Track::hasSession()) Track::shutdown();
    Track::setServices(previous_);
    installed_.reset();
    WarningLogTest::TearDown();
  }

  // Ready file n of the directory.
  std::string ready(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "/ready_log%02d.sce", n);
    return dir_ + name;
  }

  // The installed platform's key-value store.
  KeyValueStore& keyValues() { return platform_.keyValueStore(); }

  FakeTrackServices services_;
  TrackServices* previous_ = nullptr;
  HostPlatform platform_;
  std::optional<ScopedPlatform> installed_;
  std::string dir_;
};

}  // namespace ostrel::test
