// Files removed when SIGINT, SIGTERM or SIGHUP ends the process while they
// are being written, so that an interrupted run leaves no partial file and
// no temporary behind. Each is known by a descriptor on the folder that
// holds it and its name there. The signals are taken by a thread of their
// own (every other thread blocks them), which removes the files and then
// lets the signal end the process as it would have (the handler in place
// then, if any, else the default action: the exit status is the signal's).
//
// A file is announced before it is created and confirmed once it is, so
// that a signal meanwhile waits for the create to end rather than missing
// the file; once a signal is being handled, no file is announced any more
// (the create is not to be made).
#pragma once

#include <string_view>

namespace qv::platform {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every
// thread it starts after, and starts the thread that takes them. Call it
// before any other thread starts. A signal that is ignored (as nohup
// leaves SIGHUP) stays ignored.
void RemoveUnfinishedFilesOnSignal();

// Once a signal is being handled, a file can no longer be made, and what
// was being written fails: the program must not end by its own exit status
// before the signal ends it. Returns at once when no signal came; else
// waits, never returning, for the signal thread to end the process.
void AwaitTheSignalsEnd();

// One file on its way, from its announcement until it is whole or removed.
class UnfinishedFile {
 public:
  UnfinishedFile() = default;
  ~UnfinishedFile() { Forget(); }
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  // The file `name` (one component) is about to be created in the folder
  // `folder`, a descriptor this takes over (closed by Forget). False when a
  // signal is being handled: the file must not be created.
  bool Announce(int folder, std::string_view name);
  // After the create: `made` false when nothing was created.
  void Created(bool made);
  // The file is whole, renamed or removed: a signal leaves it alone.
  void Forget();

 private:
  int slot_ = -1;    // in the table, else -1
  int folder_ = -1;  // owned
};

}  // namespace qv::platform
