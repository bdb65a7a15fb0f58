// The device's identity as the engine reports it: the platform's interfaces ordered, merged
// and checked, their JSON text (escaped), and the identity texts read bounded.
#include "common/ostrel/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/host_platform.h"

namespace ostrel {
namespace {

class DeviceTest : public testing::Test {
 protected:
  // Installs a platform answering `identity`.
  void Use(DeviceIdentity identity) {
    DeviceAnswers answers;
    answers.identity = std::move(identity);
    platform_ = std::make_unique<HostPlatform>(HostRoots::defaults(), answers);
    scoped_ = std::make_unique<ScopedPlatform>(platform_.get());
  }
  void TearDown() override {
    scoped_.reset();
    platform_.reset();
  }

  std::unique_ptr<HostPlatform> platform_;
  std::unique_ptr<ScopedPlatform> scoped_;
};

std::string Text(const String& s) { return s.c_str(); }

// Ordered by name, one entry per name with the addresses in the platform's order, interfaces
// without an IPv4 or IPv6 address left out; a bad address text or MAC is reported and dropped.
TEST_F(DeviceTest, InterfacesAreOrderedMergedAndChecked) {
  Use({"host", "", "", {
      {"pdp_ip0", "00:1A:2B:3C:4D:5E", {{4, "127.1.2.3"}}},
      {"lo0", "00:00:00:00:00:00", {{4, "127.0.0.1"}}},
      {"en0", "02:00:00:00:00:01", {{4, "127.0.2.1"}}},
      {"en0", "", {{6, "::1"}}},
      {"awdl0", "02:00:00:00:00:02", {{18, "link"}}},           // link layer only
      {"en1", "02:00:00:00:00:03", {{4, std::string(64, '1')}}},  // does not fit the buffer
      {"en2", "not a mac", {{4, "127.0.2.2"}}},
      {"en3", "02:00:00:00:00:0a", {{4, "127.0.2.3"}}},           // lower case: not the format
  }});
  testing::internal::CaptureStdout();
  const std::vector<NetworkInterface> list = Device::getNetworkInterfaces();
  const std::string warnings = testing::internal::GetCapturedStdout();

  std::vector<std::string> names;
  for (const NetworkInterface& item : list) names.push_back(Text(item.name));
  EXPECT_EQ(names, (std::vector<std::string>{"en0", "en1", "en2", "en3", "lo0", "pdp_ip0"}));
  ASSERT_EQ(list[0].addresses.size(), 2u);
  EXPECT_EQ(list[0].addresses[0].version, 4);
  EXPECT_EQ(Text(list[0].addresses[0].address), "127.0.2.1");
  EXPECT_EQ(list[0].addresses[1].version, 6);
  EXPECT_EQ(Text(list[0].mac), "02:00:00:00:00:01") << "the first MAC the platform gave";
  EXPECT_TRUE(list[1].addresses.empty()) << "listed, without the address it could not format";
  EXPECT_EQ(Text(list[2].mac), "");
  EXPECT_EQ(Text(list[3].mac), "");
  EXPECT_EQ(Text(list[5].mac), "00:1A:2B:3C:4D:5E");
  EXPECT_NE(warnings.find("Error formatting IPv4 address from en1"), std::string::npos);
  EXPECT_NE(warnings.find("Failed to retrieve MAC address for en2"), std::string::npos);
  EXPECT_NE(warnings.find("Failed to retrieve MAC address for en3"), std::string::npos);
}

// The golden text: the shape of every object, and the escaping of what a name may hold.
TEST_F(DeviceTest, TheInterfaceListAsJSON) {
  Use({});
  EXPECT_EQ(Text(Device::getNetworkInterfacesJSON()), "[]");

  const std::vector<NetworkInterface> list = {
      {"en0", "02:00:00:00:00:01", {{4, "127.0.2.1"}, {6, "::1"}}},
      {"lo0", "", {}},
      {"a\"b\\c\n", "", {{4, "127.1.2.4"}}},
  };
  EXPECT_EQ(Text(Device::getNetworkInterfacesJSON(list)),
            "[{ \"interface\": \"en0\", \"MAC\": \"02:00:00:00:00:01\", \"addresses\": "
            "[{ \"proto\": \"IPv4\", \"address\": \"127.0.2.1\"  },"
            "{ \"proto\": \"IPv6\", \"address\": \"::1\"  }] },"
            "{ \"interface\": \"lo0\", \"MAC\": \"\", \"addresses\": [] },"
            "{ \"interface\": \"a\\\"b\\\\c\\u000A\", \"MAC\": \"\", \"addresses\": "
            "[{ \"proto\": \"IPv4\", \"address\": \"127.1.2.4\"  }] }]");
}

// The identity texts: as the platform answers, cut to the 255 bytes of the system's buffers.
TEST_F(DeviceTest, IdentityTextsAreBounded) {
  Use({std::string(300, 'h'), "00000000-0000-0000-0000-000000000000", "shared", {}});
  EXPECT_EQ(Text(Device::getHostName()), std::string(255, 'h'));
  EXPECT_EQ(Text(Device::getUniqueIdentifier()), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(Text(Device::getSharedDeviceId()), "shared");
  EXPECT_EQ(Text(Device::getMachineName()), "iPhone5,1");
  EXPECT_EQ(Text(Device::getSystemVersion()), "8.0");
  EXPECT_FALSE(Device::openURL("http://example.invalid/")) << "the host platform opens nothing";
}

}  // namespace
}  // namespace ostrel
