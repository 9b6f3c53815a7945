#include "cups_paper_port.h"

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "page_feed.h"
#include "pdf_pages.h"
#include "printer.h"

namespace homeport {

namespace {

// Every connection to the server and every answer from it is given up after this.
constexpr int kAnswerMillis = 5000;
// How often the queue is looked at while the run goes on.
constexpr auto kLookEvery = std::chrono::milliseconds(500);

enum class QueueKind { unknown, ready, stopped, missing, unreachable, refusing };

struct QueueState {
  QueueKind kind = QueueKind::unknown;
  std::string name;    // the queue's own name (the default queue's, once the server named it)
  std::string reason;  // CUPS's words, where it gave any
  bool takesPdf = true;
};

// The state in words, after "queue NAME: " or "printer cups:NAME: ".
std::string summary(const QueueState& s) {
  const auto because = [&](const std::string& what) { return s.reason.empty() ? what : what + " (" + s.reason + ")"; };
  switch (s.kind) {
    case QueueKind::unknown: return "the CUPS server has not answered yet";
    case QueueKind::ready: return "ready";
    case QueueKind::stopped: return because("stopped, the printer off line");
    case QueueKind::missing: return because("no such queue");
    case QueueKind::unreachable: return because("the CUPS server cannot be reached");
    case QueueKind::refusing: return because("the queue refuses jobs");
  }
  return {};
}

struct Job {
  PageLines page;
  int number = 0;
};

// What the machine's thread and the queue's thread share.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  QueueState state;
  std::deque<Job> jobs;
  std::optional<std::string> refusal;  // a job the queue refused, for the next character
  bool stopping = false;
};

// The server as one connection, made again after it is lost.
class QueueClient {
 public:
  explicit QueueClient(std::string queue) : queue_(std::move(queue)) {}
  ~QueueClient() { hangUp(); }
  QueueClient(const QueueClient&) = delete;
  QueueClient& operator=(const QueueClient&) = delete;

  QueueState look() {
    QueueState s;
    s.name = queue_;
    if (!connect(s.reason)) {
      s.kind = QueueKind::unreachable;
      return s;
    }
    if (queue_.empty()) {
      const char* chosen = cupsGetDefault2(http_);
      if (chosen == nullptr) {
        s.kind = QueueKind::missing;
        s.reason = "no default queue is set: lpoptions -d QUEUE sets one";
        return s;
      }
      s.name = chosen;
    }
    static const char* const kAsked[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                         "printer-is-accepting-jobs", "document-format-supported"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uriOf(s.name).c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAsked)), nullptr, kAsked);
    ipp_t* answer = cupsDoRequest(http_, request, "/");
    const ipp_status_t status = cupsLastError();
    if (answer == nullptr || status > IPP_STATUS_OK_CONFLICTING) {
      ippDelete(answer);
      s.reason = cupsLastErrorString();
      if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        s.kind = QueueKind::missing;
      } else {
        s.kind = QueueKind::unreachable;
        hangUp();
      }
      return s;
    }
    ipp_attribute_t* a = ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
    const bool stopped = a != nullptr && ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    a = ippFindAttribute(answer, "printer-state-reasons", IPP_TAG_KEYWORD);
    const bool paused = a != nullptr && ippContainsString(a, "paused");
    a = ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    const bool accepting = a == nullptr || ippGetBoolean(a, 0) != 0;
    a = ippFindAttribute(answer, "printer-state-message", IPP_TAG_TEXT);
    const std::string message = a != nullptr && ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    // A queue that names its formats and leaves out PDF, but takes text, gets text.
    a = ippFindAttribute(answer, "document-format-supported", IPP_TAG_MIMETYPE);
    s.takesPdf = a == nullptr || ippContainsString(a, "application/pdf") || !ippContainsString(a, "text/plain");
    ippDelete(answer);
    // A queue that refuses jobs would refuse the next page too, stopped or not.
    s.kind = !accepting ? QueueKind::refusing : (stopped || paused) ? QueueKind::stopped : QueueKind::ready;
    if (s.kind != QueueKind::ready) s.reason = message;
    return s;
  }

  // Sends the page as a job; empty when the queue took it, else CUPS's reason.
  std::string submit(const Job& job, const QueueState& state, const Paper& paper, const std::string& program) {
    std::string document, why;
    const char* format = "application/pdf";
    if (state.takesPdf) {
      if (!drawPdf({job.page}, paper, document, why)) return why;
    } else {
      format = "text/plain";
      for (const std::string& line : job.page) document += line + "\r\n";
      document += '\f';
    }
    if (!connect(why)) return why;
    const std::string title = program + " page " + std::to_string(job.number);
    const char* name = state.name.c_str();
    const int id = cupsCreateJob(http_, name, title.c_str(), 0, nullptr);
    if (id == 0) return lastReason();
    if (cupsStartDocument(http_, name, id, title.c_str(), format, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http_, document.data(), document.size()) != HTTP_STATUS_CONTINUE) {
      const std::string reason = lastReason();
      (void)cupsFinishDocument(http_, name);
      (void)cupsCancelJob2(http_, name, id, 0);
      return reason;
    }
    if (cupsFinishDocument(http_, name) > IPP_STATUS_OK_CONFLICTING) return lastReason();
    return {};
  }

 private:
  bool connect(std::string& why) {
    if (http_ != nullptr) return true;
    const std::string server = cupsServer();
    http_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kAnswerMillis, nullptr);
    if (http_ == nullptr) {
      // libcups keeps no reliable reason for a failed connection: where it was tried says most.
      why = "nothing answers at " + (server.starts_with('/') ? server : server + ":" + std::to_string(ippPort()));
      return false;
    }
    // A server that takes the connection and then says nothing is given up too.
    httpSetTimeout(http_, kAnswerMillis / 1000.0, nullptr, nullptr);
    return true;
  }

  void hangUp() {
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
  }

  std::string lastReason() {
    std::string reason = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || cupsLastError() == IPP_STATUS_ERROR_INTERNAL) {
      hangUp();
    }
    return reason.empty() ? std::string("the server gave no reason") : reason;
  }

  static std::string uriOf(const std::string& name) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.c_str());
    return uri;
  }

  std::string queue_;
  http_t* http_ = nullptr;
};

class CupsPaperPort final : public PaperPort {
 public:
  explicit CupsPaperPort(const PaperSetup& setup)
      : queue_(cupsQueueOf(setup.destination).value_or("")),
        paper_(setup.paper),
        program_(setup.program),
        stalls_(setup.stalls),
        keptFolder_(setup.keptFolder),
        tell_(setup.tell),
        label_("printer " + setup.destination + ": ") {
    shared_->state.name = queue_;
    worker_ = std::thread([this] { work(); });
  }
  ~CupsPaperPort() override {
    flush();
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
    }
    shared_->changed.notify_all();
    worker_.join();
  }
  CupsPaperPort(const CupsPaperPort&) = delete;
  CupsPaperPort& operator=(const CupsPaperPort&) = delete;

  PortStatus send(std::uint8_t byte) override {
    std::unique_lock lock(shared_->mutex);
    if (shared_->refusal) {
      shared_->refusal.reset();
      return PortStatus{.ioError = true};
    }
    PortStatus status = answer();
    if (status.busy && stalls_ == Stalls::waitInRealTime) {
      // Headless, the virtual clock cannot measure the wait: it is waited here in
      // real time, up to the printer's time-out.
      const bool moved = shared_->changed.wait_for(lock, std::chrono::milliseconds(Printer::kTimeOut / kUnitsPerMilli),
                                                   [this] { return !waits(shared_->state.kind); });
      if (!moved) {
        stalledBy_ = summary(shared_->state);
        lock.unlock();
        timedOut();
        return PortStatus{.timeOut = true};
      }
      status = answer();
    }
    lock.unlock();
    if (status != PortStatus{}) return status;
    if (feed_.take(byte)) queueJob(feed_.takePage());
    return {};
  }

  void flush() override {
    if (feed_.hasPart()) queueJob(feed_.takePage());
  }

  void timedOut() override {
    tell_(label_ + "took nothing within the printer's time-out of " +
          std::to_string(Printer::kTimeOut / kUnitsPerSecond) + " s: " + stalledBy_);
  }

  void clockAt(Time now) override {
    if (feed_.idleMinuteAt(now)) queueJob(feed_.takePage());
  }

  std::function<std::string()> queueWatch() const override {
    return [shared = shared_] {
      const std::lock_guard lock(shared->mutex);
      const QueueState& s = shared->state;
      return "queue " + (s.name.empty() ? std::string("(the default)") : s.name) + ": " + summary(s);
    };
  }

 private:
  static bool waits(QueueKind kind) { return kind == QueueKind::unknown || kind == QueueKind::stopped; }

  // The printer's answer as the queue's state gives it; the lock is held.
  PortStatus answer() {
    const QueueState& s = shared_->state;
    if (waits(s.kind)) {
      stalledBy_ = summary(s);
      return PortStatus{.busy = true};
    }
    if (s.kind == QueueKind::ready) {
      told_.clear();
      return {};
    }
    const std::string said = summary(s);
    if (said != told_) tell_(label_ + said);
    told_ = said;
    if (s.kind == QueueKind::refusing) return PortStatus{.ioError = true};
    return PortStatus{.unavailable = true};
  }

  void queueJob(PageLines page) {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->jobs.push_back(Job{std::move(page), ++pages_});
    }
    shared_->changed.notify_all();
  }

  // The queue's thread: looks at the queue twice a second and sends the pages as
  // they come, until the port closes and the last page has gone.
  void work() {
    QueueClient client(queue_);
    publish(client.look());
    std::unique_lock lock(shared_->mutex);
    for (;;) {
      shared_->changed.wait_for(lock, kLookEvery, [this] { return shared_->stopping || !shared_->jobs.empty(); });
      const bool stopping = shared_->stopping;
      std::deque<Job> jobs;
      jobs.swap(shared_->jobs);
      if (stopping && jobs.empty()) return;
      lock.unlock();
      const QueueState state = client.look();
      publish(state);
      for (const Job& job : jobs) {
        const bool reachable = state.kind != QueueKind::missing && state.kind != QueueKind::unreachable;
        std::string refused = reachable ? client.submit(job, state, paper_, program_) : summary(state);
        if (!refused.empty()) keep(job, refused, reachable);
      }
      lock.lock();
    }
  }

  void publish(const QueueState& state) {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->state = state;
    }
    shared_->changed.notify_all();
  }

  // Nothing printed is lost: a page the queue did not take goes into a PDF of the
  // run's refused pages in the default printer folder.
  void keep(const Job& job, const std::string& reason, bool refusedByQueue) {
    kept_.push_back(job.page);
    std::string error;
    if (keptPath_.empty()) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
      keptPath_ = (std::filesystem::path(keptFolder_) /
                   (program_ + "-" + (queue_.empty() ? std::string("default") : queue_) + "-" + stamp + ".pdf"))
                      .string();
    }
    std::string pdf;
    std::error_code made;
    // A folder made here is closed to others, as the default printer file's is.
    if (std::filesystem::create_directories(keptFolder_, made)) (void)::chmod(keptFolder_.c_str(), 0700);
    const bool keptWell = !made && drawPdf(kept_, paper_, pdf, error) && replaceFile(keptPath_, pdf, error);
    if (made) error = "cannot make the folder " + keptFolder_ + ": " + made.message();
    tell_(label_ + "page " + std::to_string(job.number) + " was not taken (" + reason + "); " +
          (keptWell ? "the pages not taken are in " + keptPath_ : "and could not be kept: " + error));
    if (refusedByQueue) {
      const std::lock_guard lock(shared_->mutex);
      shared_->refusal = reason;
    }
  }

  const std::string queue_;
  const Paper paper_;
  const std::string program_;
  const Stalls stalls_;
  const std::string keptFolder_;
  const std::function<void(const std::string&)> tell_;
  const std::string label_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  // The machine's thread's own.
  PageFeed feed_;
  int pages_ = 0;
  std::string stalledBy_;
  std::string told_;
  // The queue's thread's own.
  std::vector<PageLines> kept_;
  std::string keptPath_;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<PaperPort> openCupsPaperPort(const PaperSetup& setup, std::string& error) {
  error = fontProblem();
  if (!error.empty()) return nullptr;
  return std::make_unique<CupsPaperPort>(setup);
}

}  // namespace homeport
