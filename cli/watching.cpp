#include "watching.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace ornivel_cli {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
// Set by recordStopSignals (main), with the actions it replaced.
bool gRecordedFromMain = false;
bool gReplaced[2] = {false, false};
struct sigaction gPreviousActions[2];
constexpr int kStopSignals[2] = {SIGINT, SIGTERM};

extern "C" void askToStop(int signal) { gStopSignal = signal; }

// The handler that records a signal: the first signal asks; the next one ends
// the process as it would have.
struct sigaction recordingAction() {
  struct sigaction stop;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = askToStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESETHAND;
  return stop;
}

const char* signalName(int signal) { return signal == SIGTERM ? "SIGTERM" : "SIGINT"; }

std::int64_t monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// 12 s, 3:05, 1:02:03
std::string durationText(double seconds) {
  // Adding 0.5 before truncation rounds to the nearest second: 59.6 becomes 60 and prints as 1:00.
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%ld s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

constexpr int kBarWidth = 30;

}  // namespace

void recordStopSignals() {
  const struct sigaction stop = recordingAction();
  for (int index = 0; index < 2; ++index) {
    struct sigaction current;
    if (sigaction(kStopSignals[index], nullptr, &current) != 0) continue;
    // A tool started in the background of a script ignores SIGINT: so be it.
    if (current.sa_handler == SIG_IGN) continue;
    gReplaced[index] = sigaction(kStopSignals[index], &stop, &gPreviousActions[index]) == 0;
  }
  gRecordedFromMain = true;
}

int statusAfterStopSignals(int status, std::FILE* err) {
  const int signal = gStopSignal;
  if (signal == 0) return status;
  gStopSignal = 0;
  const std::string line = std::string("ornivel: stopped by ") + signalName(signal) + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  std::fflush(err);
  return 128 + signal;
}

void endOnStopSignals() {
  if (!gRecordedFromMain) return;
  for (int index = 0; index < 2; ++index) {
    if (gReplaced[index]) sigaction(kStopSignals[index], &gPreviousActions[index], nullptr);
    gReplaced[index] = false;
  }
  gRecordedFromMain = false;
  const int signal = gStopSignal;
  if (signal != 0) {
    gStopSignal = 0;
    std::raise(signal);
  }
}

Watch::Watch(ProgressDisplay display, std::FILE* err)
    : display_(display), err_(err), terminal_(isatty(fileno(err)) == 1), startNs_(monotonicNs()) {
  // While the computation runs, this thread takes SIGINT and SIGTERM from
  // the kernel itself, at each report, rather than in a handler: a handler
  // that returns while the walk's worker exists leaves the thread with the
  // worker's thread-local storage under the IA-32 emulator (qemu-i386 loads
  // the thread's segment from a table its threads share). The threads the
  // computation starts inherit the mask. A signal recorded before this Watch
  // existed stops its computation at the first report. Signals the process
  // ignores stay ignored.
  sigemptyset(&taken_);
  for (const int signal : kStopSignals) {
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&taken_, signal);
    }
  }
  blocked_ = pthread_sigmask(SIG_BLOCK, &taken_, &previousMask_) == 0;
}

Watch::~Watch() {
  finish();
  takePendingSignal();
  release();
}

void Watch::takePendingSignal() {
  if (!blocked_) return;
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (const int signal : kStopSignals) {
    if (sigismember(&taken_, signal) != 1 || sigismember(&pending, signal) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    const timespec now = {0, 0};
    if (sigtimedwait(&one, nullptr, &now) == signal && gStopSignal == 0) gStopSignal = signal;
  }
}

void Watch::release() {
  if (!blocked_) return;
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  blocked_ = false;
}

ornivel::ProgressControl Watch::control() {
  ornivel::ProgressControl control;
  control.report = report;
  control.userData = this;
  return control;
}

int Watch::stopSignal() const { return gStopSignal; }

int Watch::takeStopSignal() {
  const int signal = gStopSignal;
  gStopSignal = 0;
  return signal;
}

ornivel::ProgressAnswer Watch::report(void* self, double fraction) {
  Watch& watch = *static_cast<Watch*>(self);
  if (gStopSignal == 0) {
    watch.takePendingSignal();
    if (gStopSignal != 0 && gRecordedFromMain) {
      // As after a handler's first signal: the next one ends the process.
      for (const int signal : kStopSignals) {
        if (sigismember(&watch.taken_, signal) == 1) std::signal(signal, SIG_DFL);
      }
      watch.release();
    }
  }
  if (gStopSignal != 0) return ornivel::ProgressAnswer::stop;
  const double elapsed = static_cast<double>(monotonicNs() - watch.startNs_) * 1e-9;
  bool show = false;
  switch (watch.display_) {
    case ProgressDisplay::never:
      break;
    case ProgressDisplay::always:
      show = true;
      break;
    case ProgressDisplay::automatic:
      // On a terminal, for work that goes on for more than about a second:
      // a second has passed, or the pace so far says it will.
      show = watch.terminal_ && (watch.shown_ || elapsed >= 1.0 ||
                                 (elapsed >= 0.2 && fraction > 0.0 && elapsed / fraction > 1.5));
      break;
  }
  if (show) watch.draw(fraction, elapsed);
  return ornivel::ProgressAnswer::carryOn;
}

void Watch::draw(double fraction, double elapsed) {
  // Without a terminal, a line a second at most.
  if (!terminal_ && shown_ && elapsed - lastDrawn_ < 1.0) return;
  lastDrawn_ = elapsed;
  char bar[kBarWidth + 1];
  const int filled = static_cast<int>(fraction * kBarWidth);
  for (int j = 0; j < kBarWidth; ++j) bar[j] = j < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::string left = "";
  // The lower limit on fraction also keeps the division away from zero. 10 s at 0.25 gives 10 *
  // 0.75 / 0.25, so 30 s left.
  if (fraction >= 0.01 && elapsed >= 0.5) {
    left = ", about " + durationText(elapsed * (1.0 - fraction) / fraction) + " left";
  }
  char line[160];
  std::snprintf(line, sizeof line, "\rornivel: [%s] %3d%%  %s elapsed%s\x1b[K", bar,
                static_cast<int>(fraction * 100.0), durationText(elapsed).c_str(), left.c_str());
  // Without a terminal there is no line to clear: plain lines, no escapes.
  std::string text = line;
  // Drops four bytes: the leading carriage return and the three of the closing escape sequence.
  if (!terminal_) text = text.substr(1, text.size() - 4) + "\n";
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
  shown_ = true;
}

void Watch::finish() {
  // Makes a repeated call harmless, as when the destructor runs after reportStop.
  if (!shown_) return;
  if (terminal_) std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
  shown_ = false;
}

int Watch::reportStop(const std::string& what) {
  finish();
  const int signal = takeStopSignal();
  const std::string line =
      "ornivel: " + what + "stopped by " + signalName(signal) + "; nothing was written\n";
  std::fwrite(line.data(), 1, line.size(), err_);
  return 128 + (signal == SIGTERM ? SIGTERM : SIGINT);
}

}  // namespace ornivel_cli
