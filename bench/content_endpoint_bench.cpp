// One honest download of a file as large as the content's largest (217 KB) from the game
// server's content endpoint (ContentHttpServer on 127.0.0.1, with its gate and pool of
// threads), on a new connection from an address of its own each time, as the client makes one
// (HTTP/1.0, read to its end, into a buffer kept from one download to the next), beside a flood of
// connections that hold the endpoint's places without progress (tests/server/endpoint_flood.h,
// the server tests' flood):
//   "content_download/baseline": the same endpoint with no other connection;
//   "content_download/idle": beside 600 connections from 150 addresses (4 each, the cap of an
//     address; 88 beyond the endpoint's cap of 512 in all) that send nothing, each opened
//     again as soon as the endpoint closes it;
//   "content_download/trickling": beside 600 such connections that send a request line, then
//     a header byte every 200 ms;
//   "content_download/never_reading": beside 600 such connections that pipeline 20 GETs of the
//     file with a receive buffer of 2 KiB and never read;
//   "content_download/slow_reading": the same, reading up to 16 KiB every 2 s.
// The time is wall time per download (the work is done on the endpoint's threads). Counters:
// "p50_ms" and "p99_ms" over the run's downloads; "x_goal", that p99 over 100 ms (beside a
// flood); "x_baseline", the run's median download over the median of 21 downloads from the
// same endpoint just before its flood began; "first_try", the share of downloads whose first
// try brought the file (a client asks again at once when the endpoint closes its connection
// without the file: a download's time counts every try, and one that brings no file within
// 10 s is an error); "reopened", the flood's connections opened again per download.
//
// Small files one after another on one kept-alive connection (HTTP/1.1, the next asked once the
// answer before it is read, as the client's content update does), against each on a connection of
// its own:
//   "content_kept_alive/baseline": a small file on a new connection each time (HTTP/1.0; from an
//     address of its own like the downloads above: thousands of connections a second from the
//     system's choice of source met the kernel's closed connections of earlier runs, and some
//     were reset);
//   "content_kept_alive/files": the same files over one kept-alive connection (opened again when
//     the endpoint ends it after its 100 requests).
// Wall time per file; a kept-alive connection should cost no more than a new one (its ratio at
// or below 1x): a file that waits for the client's delayed acknowledgement of its head takes
// about 40 ms.
//
// The flood needs about 1,300 open files (its sockets, the endpoint's ends of them, some to
// spare): the run raises its soft limit to the hard one, and where that is still too low it
// floods with as many addresses as fit and lowers the endpoint's cap in all in proportion, so
// that the flood still goes beyond it by the same share; the label then says so.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/content_http_server.h"
#include "tests/server/endpoint_flood.h"
#include "tests/server/http_get.h"
#include "tests/support/temp_dir.h"

namespace {

using varko::server::ContentHttpServer;
using varko::server::test::EndpointFlood;
using FloodKind = EndpointFlood::Kind;
namespace server_test = varko::server::test;

constexpr int kFloodAddresses = 150;
constexpr const char* kDownloadPath = "/hash/big.bin";
constexpr double kDownloadGoalMs = 100.0;
constexpr int kDownloadsAlone = 21;

// The flood's addresses and the endpoint's cap in all: 150 addresses and the cap of 512 where
// the open-file limit allows them, else fewer addresses and the cap lowered in proportion.
struct FloodSize {
  int addresses;
  int cap;
};

FloodSize floodFitting(rlim_t limit) {
  const ContentHttpServer::Limits defaults;
  const int perAddress = defaults.connectionsPerAddress;
  FloodSize size{kFloodAddresses, defaults.connections};
  while (size.addresses > 1 && limit != RLIM_INFINITY &&
         server_test::descriptorsForFlood(size.addresses * perAddress, size.cap) > limit) {
    --size.addresses;
    size.cap = std::max(1, size.addresses * defaults.connections / kFloodAddresses);
  }
  return size;
}

// One download as a client makes it: asked again at once when the endpoint closed the
// connection without the whole file, until the file came or 10 s passed. Its wall time in
// milliseconds, all the tries included, and how many tries it took (0: the file never came).
struct Download {
  double ms = 0.0;
  int tries = 0;
};

Download downloadOnce(int port, const std::string& file, server_test::HttpAnswer& answer) {
  const auto asked = std::chrono::steady_clock::now();
  const auto end = asked + std::chrono::seconds(10);
  for (int tries = 1;; ++tries) {
    server_test::httpGet(port, kDownloadPath, server_test::kHonestAddress, answer);
    const auto now = std::chrono::steady_clock::now();
    const bool whole = answer.status() == 200 && answer.body() == file;
    if (whole || now > end) {
      return {std::chrono::duration<double, std::milli>(now - asked).count(), whole ? tries : 0};
    }
  }
}

// Whether the endpoint has closed a connection beyond a cap (the flood filled it), waiting up
// to 10 s.
bool waitUntilFull(const ContentHttpServer& endpoint) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (endpoint.refusedConnections() == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void downloadBeside(benchmark::State& state, std::optional<FloodKind> kind) {
  const server_test::RaisedFileLimit files;
  const FloodSize size = floodFitting(files.limit());
  const test_support::TempDir folder;
  const std::string file = server_test::largestContentFile();
  std::ofstream(folder.path() / "big.bin", std::ios::binary) << file;
  ContentHttpServer::Limits limits;
  limits.connections = size.cap;
  ContentHttpServer endpoint(folder.str(), "hash", limits);
  if (!endpoint.start("127.0.0.1", 0)) {
    state.SkipWithError("the content endpoint could not listen on 127.0.0.1");
    return;
  }
  const int port = endpoint.port();

  // The same endpoint alone, just before its flood: what "x_baseline" divides by (and, for
  // every variant, the file's pages read and the endpoint's threads woken once before the
  // downloads timed).
  // Read into one buffer: the client's own allocations and page faults stay out of the times.
  server_test::HttpAnswer answer;
  answer.bytes.reserve(file.size() + 1024);
  std::vector<double> alone;
  for (int i = 0; i < kDownloadsAlone; ++i) {
    const Download download = downloadOnce(port, file, answer);
    if (download.tries == 0) {
      state.SkipWithError("a download from the endpoint alone did not bring the whole file");
      return;
    }
    alone.push_back(download.ms);
  }
  std::optional<EndpointFlood> flooding;
  if (kind) {
    flooding.emplace(port, *kind, size.addresses, limits.connectionsPerAddress, kDownloadPath);
    if (!flooding->opened() || !waitUntilFull(endpoint)) {
      state.SkipWithError("the flood could not fill the endpoint");
      return;
    }
  }

  std::vector<double> millis;
  int64_t firstTries = 0;
  for (auto _ : state) {
    const Download download = downloadOnce(port, file, answer);
    if (download.tries == 0) {
      state.SkipWithError("a download did not bring the whole file within 10 s");
      break;
    }
    millis.push_back(download.ms);
    firstTries += download.tries == 1 ? 1 : 0;
  }
  const double reopened = flooding ? static_cast<double>(flooding->reopened()) : 0.0;
  flooding.reset();
  if (millis.empty()) return;

  const auto downloads = static_cast<double>(millis.size());
  const double p99 = server_test::percentileOf(millis, 99);
  state.counters["p50_ms"] = server_test::percentileOf(millis, 50);
  state.counters["p99_ms"] = p99;
  state.counters["first_try"] = static_cast<double>(firstTries) / downloads;
  if (kind) {
    state.counters["x_goal"] = p99 / kDownloadGoalMs;
    state.counters["x_baseline"] =
        server_test::percentileOf(millis, 50) / server_test::percentileOf(alone, 50);
    state.counters["reopened"] = reopened / downloads;
    const int connections = size.addresses * limits.connectionsPerAddress;
    char label[160];
    if (size.addresses == kFloodAddresses) {
      std::snprintf(label, sizeof label, "beside %d %s from %d addresses", connections,
                    EndpointFlood::nameOf(*kind), size.addresses);
    } else {
      std::snprintf(label, sizeof label,
                    "beside %d %s from %d addresses, cap %d (open-file limit %llu: smaller flood)",
                    connections, EndpointFlood::nameOf(*kind), size.addresses, size.cap,
                    static_cast<unsigned long long>(files.limit()));
    }
    state.SetLabel(label);
  }
}

void downloadAlone(benchmark::State& state) { downloadBeside(state, std::nullopt); }
BENCHMARK(downloadAlone)
    ->Name("content_download/baseline")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void downloadBesideIdle(benchmark::State& state) { downloadBeside(state, FloodKind::kIdle); }
BENCHMARK(downloadBesideIdle)
    ->Name("content_download/idle")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void downloadBesideTrickling(benchmark::State& state) {
  downloadBeside(state, FloodKind::kTrickling);
}
BENCHMARK(downloadBesideTrickling)
    ->Name("content_download/trickling")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void downloadBesideNeverReading(benchmark::State& state) {
  downloadBeside(state, FloodKind::kNeverReading);
}
BENCHMARK(downloadBesideNeverReading)
    ->Name("content_download/never_reading")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void downloadBesideSlowReading(benchmark::State& state) {
  downloadBeside(state, FloodKind::kSlowReading);
}
BENCHMARK(downloadBesideSlowReading)
    ->Name("content_download/slow_reading")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The small files of the kept-alive benchmarks: 40 of them, a few dozen bytes each, as the
// content's small CSV files.
constexpr int kSmallFiles = 40;

std::string smallFile(int i) {
  return "Name,Value\n" + std::to_string(i) + "," + std::to_string(i * 3) + "\n";
}

// The endpoint over a folder of the small files, for one benchmark's run.
struct SmallFiles {
  SmallFiles() {
    std::filesystem::create_directories(folder.path() / "csv");
    for (int i = 0; i < kSmallFiles; ++i) {
      std::ofstream(folder.path() / "csv" / ("f" + std::to_string(i) + ".csv"), std::ios::binary)
          << smallFile(i);
    }
  }
  static std::string path(int i) { return "/hash/csv/f" + std::to_string(i) + ".csv"; }
  const test_support::TempDir folder;
  ContentHttpServer endpoint{folder.str(), "hash"};
};

void smallFilesOnNewConnections(benchmark::State& state) {
  SmallFiles files;
  if (!files.endpoint.start("127.0.0.1", 0)) {
    state.SkipWithError("the content endpoint could not listen on 127.0.0.1");
    return;
  }
  server_test::HttpAnswer answer;
  int i = 0;
  for (auto _ : state) {
    server_test::httpGet(files.endpoint.port(), SmallFiles::path(i), server_test::kHonestAddress,
                         answer);
    if (answer.status() != 200 || answer.body() != smallFile(i)) {
      state.SkipWithError("a small file did not come whole");
      break;
    }
    i = (i + 1) % kSmallFiles;
  }
}
BENCHMARK(smallFilesOnNewConnections)
    ->Name("content_kept_alive/baseline")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The next answer on a kept-alive connection, its head and body read into `pending` (what came
// past it stays there for the next); false when the connection ended first.
bool readKeptAliveAnswer(int fd, std::string& pending, std::string& body) {
  char buffer[4096];
  size_t end = 0;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
  }
  const size_t field = pending.find("Content-Length: ");
  const size_t length =
      field < end ? std::strtoul(pending.c_str() + field + 16, nullptr, 10) : size_t{0};
  while (pending.size() < end + 4 + length) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
  }
  body.assign(pending, end + 4, length);
  pending.erase(0, end + 4 + length);
  return true;
}

void smallFilesKeptAlive(benchmark::State& state) {
  SmallFiles files;
  if (!files.endpoint.start("127.0.0.1", 0)) {
    state.SkipWithError("the content endpoint could not listen on 127.0.0.1");
    return;
  }
  int fd = -1;
  int asked = 0;  // on this connection
  std::string pending;
  std::string body;
  int i = 0;
  for (auto _ : state) {
    // The endpoint ends a connection after its 100th request.
    if (fd < 0 || asked == ContentHttpServer::kKeepAliveRequests) {
      if (fd >= 0) ::close(fd);
      fd = server_test::connectToLoopback(files.endpoint.port(), server_test::kHonestAddress);
      asked = 0;
      pending.clear();
    }
    const std::string request =
        "GET " + SmallFiles::path(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ++asked;
    if (fd < 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()) ||
        !readKeptAliveAnswer(fd, pending, body) || body != smallFile(i)) {
      state.SkipWithError("a small file did not come whole over the kept-alive connection");
      break;
    }
    i = (i + 1) % kSmallFiles;
  }
  if (fd >= 0) ::close(fd);
}
BENCHMARK(smallFilesKeptAlive)
    ->Name("content_kept_alive/files")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
