// A fixed table of slots, one a file on its way, claimed and handed over
// through an atomic state alone. The signal thread sets the stop first,
// then looks at every slot: a file announced before it saw the stop is
// waited for (a while at most) and removed once made; one announced after
// sees the stop itself and is not created.
#include "platform/unfinished_files.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace qv::platform {
namespace {

enum State : int {
  kFree,
  kFilling,   // being announced: not looked at yet
  kCreating,  // announced, its create not yet over
  kCreated,   // made: removed on a signal
  kClaimed,   // the signal thread's: left alone by its owner
};

struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};

// More than the threads that create files at once (256 workers and the
// caller, one file each).
constexpr std::size_t kSlots = 512;
std::array<Slot, kSlots> g_slots;
std::atomic<bool> g_stopping = false;

// A create the signal thread waits for ends within this (else it is left).
constexpr auto kLongestCreateWait = std::chrono::seconds(2);

void RemoveUnfinishedFiles() {
  g_stopping.store(true);
  for (Slot& slot : g_slots) {
    const auto give_up = std::chrono::steady_clock::now() + kLongestCreateWait;
    while (slot.state.load() == kCreating && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int created = kCreated;
    if (slot.state.compare_exchange_strong(created, kClaimed)) ::unlinkat(slot.folder, slot.name, 0);
  }
}

void TakeSignals(sigset_t taken) {
  int signal_number = 0;
  if (::sigwait(&taken, &signal_number) != 0) return;
  RemoveUnfinishedFiles();
  // Again, to this thread alone, with the signal let through here: what is
  // in place for it now (the password prompt's handler, or the default)
  // ends the process.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal_number);
}

}  // namespace

void RemoveUnfinishedFilesOnSignal() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&taken, s);
  }
  ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  std::thread(TakeSignals, taken).detach();
}

void AwaitTheSignalsEnd() {
  if (!g_stopping.load()) return;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool UnfinishedFile::Announce(int folder, std::string_view name) {
  Forget();
  folder_ = folder;
  for (std::size_t i = 0; i < kSlots && name.size() <= NAME_MAX; ++i) {
    Slot& slot = g_slots[i];
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    slot.folder = folder;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.state.store(kCreating);
    slot_ = static_cast<int>(i);
    break;
  }
  // Without a slot (a name too long for a file, or none free) the create
  // goes unwatched.
  if (!g_stopping.load()) return true;
  Forget();
  return false;
}

void UnfinishedFile::Created(bool made) {
  if (made && slot_ >= 0) {
    g_slots[static_cast<std::size_t>(slot_)].state.store(kCreated);
  } else if (!made) {
    Forget();
  }
}

void UnfinishedFile::Forget() {
  if (slot_ >= 0) {
    Slot& slot = g_slots[static_cast<std::size_t>(slot_)];
    slot_ = -1;
    int state = slot.state.load();
    // A slot the signal thread has claimed keeps its folder: the process ends.
    if (state == kClaimed || !slot.state.compare_exchange_strong(state, kFree)) folder_ = -1;
  }
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace qv::platform
