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
#include <map>
#include <string>
#include <vector>

#include "common/ostrel/track.h"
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

// Platform answers with a settable clock, a keychain in memory and recorded uploads.
class FakeTrackServices : public TrackServices {
 public:
  uint64_t now = 1700000000123ull;
  std::map<std::string, std::string> keychain;
  std::vector<std::string> uploads;  // "url dir"

  uint64_t currentTimeMillis() override { return now; }
  bool hasKeychainValue(const String& key) override { return keychain.count(key.c_str()) != 0; }
  void saveKeychainValue(const String& key, const String& value) override {
    keychain[key.c_str()] = value.c_str();
  }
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

// A log directory of its own ("track" in the warning log's directory) and the fake platform
// answers installed for each test; a session still open at the end is shut down.
class TrackLogTest : public WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    dir_ = logDir_.path() + "/track";
    std::filesystem::create_directory(dir_);
    previous_ = Track::setServices(&services_);
  }
  void TearDown() override {
    if (Track::hasSession()) Track::shutdown();
    Track::setServices(previous_);
    WarningLogTest::TearDown();
  }

  // Ready file n of the directory.
  std::string ready(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "/ready_log%02d.sce", n);
    return dir_ + name;
  }

  FakeTrackServices services_;
  TrackServices* previous_ = nullptr;
  std::string dir_;
};

}  // namespace ostrel::test
