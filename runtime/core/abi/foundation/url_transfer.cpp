/*
 * Runs HTTP and HTTPS transfers through libcurl's multi interface on one background thread,
 * started by the first Start. Start files a transfer under a fresh id and queues it; each pass of
 * the thread's loop sets up queued transfers, ends cancelled ones, drives curl and finishes
 * completed ones, sending response, data, finished or failed events to each transfer's sink.
 * Cancel marks a transfer, queues its id for the thread and waits out any sink call already
 * running. One mutex guards the maps and queues, while the multi handle is used on the thread
 * only, apart from wakeups.
 */
#include "runtime/core/abi/foundation/url_transfer.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace emu2 {

namespace {

// Limits applied in Begin: at most ten redirects, a 60 s connect limit, and an abort once a
// transfer stays under 1 byte/s for 60 s. The 1000 ms poll bounds how long an un-woken loop
// sleeps.
constexpr long kMaxRedirects = 10;
constexpr long kIdleSeconds = 60;
constexpr long kConnectSeconds = 60;
constexpr int kPollMilliseconds = 1000;

// curl_global_init must run once before any handle is made, so call_once guards it; Start calls it
// before curl_multi_init.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct UrlTransferService::Impl {
  // Owned through shared_ptr by `transfers`, while curl holds raw pointers to it (WRITEDATA,
  // PRIVATE, ERRORBUFFER). It must therefore outlive its easy handle, which End ensures by
  // cleaning the handle while its local reference is still held.
  struct Transfer {
    uint64_t id = 0;
    UrlRequest request;
    Sink sink;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // Ensures one kResponse event per transfer, whether data or completion comes first.
    bool response_sent = false;
    std::atomic<bool> cancelled{false};
    Impl* impl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
  };

  // Marks every transfer cancelled under the lock so no sink runs again, then wakes the poll so
  // the thread notices `stop` at once. After joining, the thread has ended each transfer, so the
  // multi handle holds no easy handles when it is cleaned up.
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stop = true;
      for (auto& [id, transfer] : transfers) transfer->cancelled = true;
    }
    if (thread.joinable()) {
      if (multi != nullptr) curl_multi_wakeup(multi);
      thread.join();
    }
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // Calls the transfer's sink unless it was cancelled; Cancel waits for a call in progress.
  void Deliver(Transfer& transfer, UrlEvent event) {
    // The cancelled check sits inside sink_mutex, so once Cancel has taken that mutex, no later
    // call reaches the sink.
    std::lock_guard lock(sink_mutex);
    if (transfer.cancelled.load()) return;
    transfer.sink(std::move(event));
  }

  // The status is 0 when no response line arrived. The URL is the effective one after redirects,
  // falling back to the request's URL.
  void SendResponse(Transfer& transfer) {
    if (transfer.response_sent) return;
    transfer.response_sent = true;
    UrlEvent event;
    event.kind = UrlEvent::Kind::kResponse;
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    event.status = static_cast<int32_t>(code);
    char* effective = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
    event.url = effective != nullptr ? effective : transfer.request.url;
    Deliver(transfer, std::move(event));
  }

  // curl's write callback. Returning anything other than n makes curl abort with a write error;
  // that failure then reaches Finish, whose event Deliver drops. For example, size 1 and count 512
  // yield one 512-byte kData event, preceded by the response.
  static size_t OnData(char* bytes, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->cancelled.load()) return 0;  // aborts the transfer
    const size_t n = size * count;
    transfer->impl->SendResponse(*transfer);
    if (n > 0) {
      UrlEvent event;
      event.kind = UrlEvent::Kind::kData;
      event.bytes.assign(bytes, bytes + n);
      transfer->impl->Deliver(*transfer, std::move(event));
    }
    return n;
  }

  void Begin(Transfer& transfer) {
    CURL* easy = curl_easy_init();
    transfer.easy = easy;
    const UrlRequest& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
    // 2.5 s becomes 2500 ms; zero or a negative timeout sets no overall limit.
    if (request.timeout_seconds > 0) {
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(request.timeout_seconds * 1000.0));
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    for (const auto& [name, value] : request.headers) {
      transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
    }
    const bool has_body = !request.body.empty();
    // GET and HEAD use curl's own modes. Any other method sends its body when it has one or when
    // it is POST, so POST with no body sends zero bytes and PUT with no body sends none.
    if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      if (request.method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
      if (request.method == "POST" || has_body) {
        // The body stays in the transfer's request for the transfer's life.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         has_body ? reinterpret_cast<const char*>(request.body.data()) : "");
        // No "Expect: 100-continue" round trip.
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
      }
    }
    if (transfer.headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    curl_multi_add_handle(multi, easy);
  }

  // Ending an unknown id does nothing, so a transfer both completed and cancelled in one pass is
  // ended once. A transfer cancelled before Begin has no easy handle and only its null header list
  // is freed.
  void End(uint64_t id) {
    std::shared_ptr<Transfer> transfer;
    {
      std::lock_guard lock(mutex);
      auto it = transfers.find(id);
      if (it == transfers.end()) return;
      transfer = std::move(it->second);
      transfers.erase(it);
    }
    if (transfer->easy != nullptr) {
      curl_multi_remove_handle(multi, transfer->easy);
      curl_easy_cleanup(transfer->easy);
    }
    curl_slist_free_all(transfer->headers);
  }

  // On success the response is sent here when no data arrived, as with HEAD or an empty body. A
  // failure carries curl's detailed message when it wrote one, otherwise the generic text for the
  // code.
  void Finish(Transfer& transfer, CURLcode result) {
    if (result == CURLE_OK) {
      SendResponse(transfer);
      UrlEvent event;
      event.kind = UrlEvent::Kind::kFinished;
      Deliver(transfer, std::move(event));
    } else {
      UrlEvent event;
      event.kind = UrlEvent::Kind::kFailed;
      event.url = transfer.request.url;
      event.error = transfer.error[0] != 0 ? transfer.error : curl_easy_strerror(result);
      Deliver(transfer, std::move(event));
    }
  }

  // Each pass takes the queue and cancelled ids under the lock, then works without it. Transfers
  // cancelled before starting skip Begin and are ended through their queued ids, and each
  // completed transfer's id is read before Finish and End.
  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> starting;
      std::vector<uint64_t> cancelling;
      {
        std::lock_guard lock(mutex);
        if (stop) break;
        starting.swap(queued);
        cancelling.assign(cancelled_ids.begin(), cancelled_ids.end());
        cancelled_ids.clear();
      }
      for (const auto& transfer : starting) {
        if (!transfer->cancelled) Begin(*transfer);
      }
      for (uint64_t id : cancelling) End(id);
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer == nullptr) continue;
        const uint64_t id = transfer->id;
        Finish(*transfer, message->data.result);
        End(id);
      }
      // Returns on activity, after the poll interval, or when Start, Cancel or the destructor
      // wakes it.
      curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    // Stopping: every transfer still known goes.
    std::vector<uint64_t> ids;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, transfer] : transfers) ids.push_back(id);
    }
    for (uint64_t id : ids) End(id);
  }

  mutable std::mutex mutex;  // guards the fields below up to the thread
  bool stop = false;
  uint64_t next_id = 1;
  std::unordered_map<uint64_t, std::shared_ptr<Transfer>> transfers;
  std::vector<std::shared_ptr<Transfer>> queued;
  std::unordered_set<uint64_t> cancelled_ids;
  std::thread thread;
  CURLM* multi = nullptr;  // made with the thread, used on it only (and woken from anywhere)
  std::mutex sink_mutex;   // held while a sink runs
};

UrlTransferService::UrlTransferService() : impl_(std::make_unique<Impl>()) {}

UrlTransferService::~UrlTransferService() = default;

// Ids start at 1, so 0 never names a transfer. The thread and multi handle are made under the lock
// on the first call, and the wakeup after unlocking makes the thread pick up the queue at once.
uint64_t UrlTransferService::Start(UrlRequest request, Sink sink) {
  auto transfer = std::make_shared<Impl::Transfer>();
  transfer->request = std::move(request);
  transfer->sink = std::move(sink);
  transfer->impl = impl_.get();
  uint64_t id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->next_id++;
    transfer->id = id;
    impl_->transfers[id] = transfer;
    impl_->queued.push_back(transfer);
    if (!impl_->thread.joinable()) {
      GlobalInit();
      impl_->multi = curl_multi_init();
      impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    }
  }
  curl_multi_wakeup(impl_->multi);
  return id;
}

// An unknown or already ended id returns without waiting. Otherwise the mark makes OnData abort
// and Deliver drop events, and the queued id lets the thread end the transfer.
void UrlTransferService::Cancel(uint64_t id) {
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return;
    it->second->cancelled = true;
    impl_->cancelled_ids.insert(id);
  }
  curl_multi_wakeup(impl_->multi);
  // A sink call that began before the mark ends before this returns.
  std::lock_guard wait(impl_->sink_mutex);
}

// Counts transfers not yet ended and not cancelled.
size_t UrlTransferService::ActiveCount() const {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const auto& [id, transfer] : impl_->transfers) n += transfer->cancelled ? 0 : 1;
  return n;
}

}  // namespace emu2
