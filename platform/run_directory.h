// One private working directory per run of a program, below drive C:'s root.
//
// Several readers of one user may run at once, in any folders: each keeps
// its working copy of the issue and the members it takes out of it in a
// directory of its own, so none overwrites or deletes another's. While a
// RunDirectory is entered, drive C: names ("c:\quenvora.tmp", "c:\font1.bin")
// resolve inside it.
//
// A run holds its directory by an flock on the file "lock" inside it, so
// whether a run is alive never rests on a process id that may be reused: the
// lock goes with the process, however it ends. A directory is built under a
// temporary name (".new-XXXXXX"), locked, then renamed into place
// ("run-XXXXXX"), and removed only by whoever holds its lock. Entering
// removes what dead runs left (their lock is free); a live run's directory,
// or one being born, is never touched.
//
// Every way out of a run removes its directory but the error stop, which
// cleans nothing up: the end of the run's scope (a normal end, a quit or
// break path the program catches), and an ending signal (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM), whose handler removes it by descriptor and then takes
// the action that was there before the first run was entered.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dos_error.h"

namespace qv::platform {

class RunDirectory {
 public:
  // Removes the directories dead runs left below drive C:'s root, then
  // builds, locks and enters a directory of this run. An error (drive C:
  // refused, the disk full) enters nothing and says why in `why_not`, in
  // words, when given.
  static DosResult<RunDirectory> Enter(std::string* why_not = nullptr);

  RunDirectory() = default;
  RunDirectory(RunDirectory&& other) noexcept;
  RunDirectory& operator=(RunDirectory&& other) noexcept;
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  // Leave: drive C: is its root again, and the directory goes with all in
  // it; left while an exception unwinds (the error stop), it stays as it
  // is, unlocked, for the next start to remove.
  ~RunDirectory();

  bool entered() const { return lock_fd_ >= 0; }
  // The host path of the directory.
  const std::filesystem::path& path() const { return path_; }

 private:
  void Leave();
  std::filesystem::path path_;
  int root_fd_ = -1;  // drive C:'s root
  int dir_fd_ = -1;   // the directory itself
  int lock_fd_ = -1;
};

// Removes every run directory below `root` whose lock is free (and an empty
// one that has no lock yet or any more); those of live runs stay.
void RemoveDeadRunDirectories(const std::filesystem::path& root);

}  // namespace qv::platform
