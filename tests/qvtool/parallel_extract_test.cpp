// qvtool extract on several threads: the same lines, messages, exit status
// and tree (bytes, modes, times, symlinks) as on one, on an archive whose
// members fail, clash, meet existing files and pass through a symlink of
// the archive; the members really written by more than one thread, the
// reports all given on the calling thread, in archive order; a folder
// renamed out of the target while workers write into it gets no file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/beneath.h"
#include "platform/test_hooks.h"
#include "tests/support/sample_data.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/extraction_plan.h"
#include "qvtool/extract/extractor.h"
#include "qvtool/extract/host_names.h"
#include "planned_run.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`, unfollowed: kind, bytes or link target, mode
// and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
    // A symlink keeps the time it was made at.
    std::string what = std::to_string(st.st_mode) + " " + (S_ISLNK(st.st_mode) ? "" : std::to_string(st.st_mtime)) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += "-> " + fs::read_symlink(e.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      const test::Bytes bytes = test::ReadFileBytes(e.path());
      what += std::string(bytes.begin(), bytes.end());
    }
    tree[e.path().lexically_relative(root).string()] = what;
  }
  return tree;
}

// The entries two snapshots disagree on, one a line ("" when none).
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, what] : a)
    if (!b.contains(name) || b.at(name) != what) out += name + "\n";
  for (const auto& [name, what] : b)
    if (!a.contains(name)) out += name + " (only in the second)\n";
  return out;
}

void AddSymlink(test::ZipBuilder& zip, const std::string& at, const std::string& target) {
  test::ZipMember& link = zip.Add(at, target);
  link.host_system = 3;
  link.external_attributes = 0120777u << 16;
}

// 2001-09-09 01:46:40 UTC, in an extended-timestamp field.
constexpr std::int64_t kFolderTime = 1000000000;
std::string TimeField(std::int64_t t) {
  std::string field = {'\x55', '\x54', 5, 0, 1};
  for (int k = 0; k < 4; ++k) field.push_back(static_cast<char>((t >> (8 * k)) & 0xFF));
  return field;
}

// Three hundred members in twelve folders, with every kind of trouble
// somewhere in the middle.
void WriteTroubledArchive(const std::string& path) {
  test::ZipBuilder zip;
  test::TextSource text(7);
  for (int folder = 0; folder < 12; ++folder) {
    const std::string dir = "d" + std::to_string(folder) + "/";
    test::ZipMember& entry = zip.AddDirectory(dir);
    entry.host_system = 3;
    entry.external_attributes = (040750u << 16) | 0x10;
    entry.local_extra = entry.central_extra = TimeField(kFolderTime + folder);
    for (int n = 0; n < 25; ++n) {
      test::Bytes data;
      // d1/f4.txt is big, so the small member that replaces it would be
      // done first if nothing held it back.
      text.Append(data, folder == 1 && n == 4 ? std::size_t{4} << 20 : 2000 + 300 * static_cast<std::size_t>(n));
      test::ZipMember& m = zip.AddDeflated(dir + "f" + std::to_string(n) + ".txt", data);
      m.host_system = 3;
      m.external_attributes = (n % 2 ? 0100600u : 0100644u) << 16;
    }
    if (folder == 3) {
      zip.AddDeflated("d3/damaged.txt", test::SampleText(5000, 3)).crc = 0x12345678;
      zip.AddPacked("d3/odd.bin", 19, test::ToBytes("????"), test::ToBytes("data"));
      zip.Add("../escape.txt", "out");
      zip.Add("d1/f4.txt", "replaces an earlier member");
      zip.Add("d2/f2.txt/inside.txt", "below a file of the archive");
    }
    if (folder == 6) {
      AddSymlink(zip, "d6/link", "f1.txt");
      AddSymlink(zip, "d6/to-d7", "../d7");
      zip.Add("d6/to-d7/through.txt", "through a link of the archive");
      AddSymlink(zip, "d6/away", "../../outside");
    }
  }
  zip.WriteTo(path);
}

class ParallelExtractTest : public ::testing::Test {
 protected:
  // What one run with `threads` gives into a fresh target holding the
  // files the user had there.
  struct Run {
    std::string dir;
    test::RunResult result;
    std::map<std::string, std::string> tree;
  };
  Run Extract(const std::string& threads, const std::vector<std::string>& options) {
    const std::string dir = "q" + threads + std::to_string(runs_++);
    fs::create_directories(dir + "/d5");
    fs::create_directories(dir + "/d8");
    test::WriteFileBytes(dir + "/d5/f3.txt", test::ToBytes("the user's own"));
    test::WriteFileBytes(dir + "/d8/f0.txt", test::ToBytes("the user's own too"));
    for (const char* own : {"/d5/f3.txt", "/d8/f0.txt", "/d5", "/d8"})  // the same in every run
      fs::last_write_time(dir + own, fs::file_time_type(std::chrono::seconds(1700000000)));
    std::vector<std::string> args = {"extract", "-T", threads, "-d", dir};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("troubled.zip");
    Run run{dir, test::RunQvtool(args), {}};
    run.tree = Snapshot(dir);
    return run;
  }
  int runs_ = 0;
  test::ScratchDir scratch_;
};

TEST_F(ParallelExtractTest, EightThreadsShowAndMakeWhatOneDoes) {
  WriteTroubledArchive("troubled.zip");
  const std::vector<std::vector<std::string>> option_sets = {{}, {"-n"}, {"-j"}, {"-q"}};
  for (const auto& options : option_sets) {
    SCOPED_TRACE(options.empty() ? "default" : options[0]);
    const Run one = Extract("1", options);
    const Run eight = Extract("8", options);
    EXPECT_EQ(one.result.exit_status, 1) << one.result.err;
    EXPECT_EQ(eight.result.exit_status, one.result.exit_status);
    EXPECT_EQ(eight.result.out, one.result.out);
    EXPECT_EQ(eight.result.err, one.result.err);
    EXPECT_EQ(Differences(one.tree, eight.tree), "");
    // The trouble was met, not missed by both.
    for (const char* said : {"d3/damaged.txt: CRC mismatch", "d3/odd.bin: unsupported", "escape.txt",
                             "f4.txt: clash"})
      EXPECT_NE(one.result.err.find(said), std::string::npos) << said << "\n" << one.result.err;
  }
}

TEST_F(ParallelExtractTest, WhatTheOrderDecidesIsDoneInArchiveOrder) {
  WriteTroubledArchive("troubled.zip");
  const Run replaced = Extract("8", {"-q"});
  const Run kept = Extract("8", {"-n"});
  const auto bytes_of = [](const Run& run, const std::string& name) {
    const std::string& what = run.tree.at(name);
    return what.substr(what.find(' ', what.find(' ') + 1) + 1);
  };
  // The later member replaces the earlier one's file; with -n the first stays.
  EXPECT_EQ(bytes_of(replaced, "d1/f4.txt"), "replaces an earlier member");
  EXPECT_NE(bytes_of(kept, "d1/f4.txt"), "replaces an earlier member");
  // The user's file: replaced by default, kept (and said) with -n.
  EXPECT_NE(bytes_of(replaced, "d5/f3.txt"), "the user's own");
  EXPECT_EQ(bytes_of(kept, "d5/f3.txt"), "the user's own");
  EXPECT_NE(kept.result.out.find("skipping: d5/f3.txt (exists)"), std::string::npos) << kept.result.out;
  // A member below a symlink of the archive is refused; the link stays a
  // link, and nothing lands where it points.
  for (const Run* run : {&replaced, &kept}) {
    ASSERT_EQ(run->tree.count("d6/link"), 1u);
    EXPECT_EQ(run->tree.at("d6/link").substr(run->tree.at("d6/link").find("->")), "-> f1.txt");
    EXPECT_EQ(run->tree.count("d7/through.txt"), 0u);
    EXPECT_EQ(run->tree.count("d6/away"), 0u);
    EXPECT_EQ(run->tree.count("d2/f2.txt/inside.txt"), 0u);
  }
  EXPECT_NE(replaced.result.err.find("d6/to-d7/through.txt"), std::string::npos) << replaced.result.err;
  // Folders keep their stored time, stamped after the files inside them.
  for (int folder = 0; folder < 12; ++folder) {
    struct stat st {};
    ASSERT_EQ(::stat((replaced.dir + "/d" + std::to_string(folder)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kFolderTime + folder) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0750u) << folder;
  }
}

// Calls in the open hook, from any thread: each waits (a while) until a
// second thread has come, so that one thread alone cannot pass unseen.
std::mutex g_seen_mutex;
std::set<std::thread::id> g_seen;

void SeeThread(std::string_view) {
  {
    const std::lock_guard lock(g_seen_mutex);
    g_seen.insert(std::this_thread::get_id());
  }
  for (int wait = 0; wait < 500; ++wait) {
    {
      const std::lock_guard lock(g_seen_mutex);
      if (g_seen.size() > 1) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(ParallelExtractTest, MembersAreWrittenOnSeveralThreadsAndReportedOnTheCallersInOrder) {
  test::ZipBuilder zip;
  for (int n = 0; n < 64; ++n) zip.AddDeflated("f" + std::to_string(n) + ".txt", test::SampleText(4096, n + 1));
  zip.WriteTo("many.zip");
  test::PlannedRun run = test::PlanRun("many.zip", "dest");
  ASSERT_TRUE(run.opened);

  std::vector<std::size_t> reported;  // plan item indices, as reported
  std::set<std::thread::id> reporting_threads;
  host_zip::Reporter reporter;
  const auto note = [&] { reporting_threads.insert(std::this_thread::get_id()); };
  reporter.started = [&](const host_zip::PlannedMember&, const host_zip::Member&) { note(); };
  reporter.progress = [&](std::uint64_t) { note(); };
  reporter.finished = [&](const host_zip::MemberReport& r) {
    note();
    reported.push_back(static_cast<std::size_t>(r.item - run.plan.items.data()));
  };
  g_seen.clear();
  platform::SetBeneathOpenHook(&SeeThread);
  const host_zip::ExtractCounts counts = run.Run(reporter, 8);
  platform::SetBeneathOpenHook(nullptr);

  EXPECT_GT(g_seen.size(), 1u);
  EXPECT_EQ(counts.written, 64);
  EXPECT_EQ(counts.failed, 0);
  std::vector<std::size_t> in_order(64);
  for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  EXPECT_EQ(reported, in_order);
  EXPECT_EQ(reporting_threads, std::set<std::thread::id>{std::this_thread::get_id()});
  for (int n = 0; n < 64; n += 9)
    EXPECT_EQ(test::ReadFileBytes("dest/f" + std::to_string(n) + ".txt"), test::SampleText(4096, n + 1)) << n;
}

// The first open of "slow.txt" takes a while.
std::atomic<bool> g_slowed = false;
void SlowFirstOpen(std::string_view relative) {
  if (relative == "slow.txt" && !g_slowed.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(ParallelExtractTest, AMemberThatReplacesAnEarlierOnesFileWaitsForIt) {
  test::ZipBuilder zip;
  zip.Add("slow.txt", "first");
  for (int n = 0; n < 8; ++n) zip.Add("other" + std::to_string(n) + ".txt", "other");
  zip.Add("slow.txt", "second");
  zip.WriteTo("twice.zip");
  test::PlannedRun run = test::PlanRun("twice.zip", "dest");
  ASSERT_TRUE(run.opened);
  g_slowed = false;
  platform::SetBeneathOpenHook(&SlowFirstOpen);
  const host_zip::ExtractCounts counts = run.Run({}, 8);
  platform::SetBeneathOpenHook(nullptr);
  EXPECT_TRUE(g_slowed);
  EXPECT_EQ(counts.written, 10);
  EXPECT_EQ(counts.failed, 1);  // the clash
  EXPECT_EQ(test::ReadFileBytes("dest/slow.txt"), test::ToBytes("second"));
}

// The files in `folder` (none when it is missing).
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator e(folder, ec), end; !ec && e != end; e.increment(ec)) names.insert(e->path().filename());
  return names;
}

// The seam's rename: when a worker is about to create "a/f20.txt", its
// folder looked up, dest/a goes out of the target (as another process may
// rename it while the kernel waits for the folder's lock), and what is in
// it then is noted.
std::set<std::string> g_in_renamed_folder;
void RenameFolderAwayAtF20(std::string_view relative) {
  if (relative != "a/f20.txt") return;
  platform::SetBeneathOpenHook(nullptr);
  fs::rename("dest/a", "outside/a");
  g_in_renamed_folder = FilesIn("outside/a");
}

TEST_F(ParallelExtractTest, AFolderRenamedOutOfTheTargetGetsNoFileAfter) {
  test::ZipBuilder zip;
  for (int n = 0; n < 64; ++n) zip.Add("a/f" + std::to_string(n) + ".txt", "data");
  zip.WriteTo("folder.zip");
  fs::create_directories("outside");
  test::PlannedRun run = test::PlanRun("folder.zip", "dest");
  ASSERT_TRUE(run.opened);
  std::map<std::string, std::string> reasons;
  host_zip::Reporter reporter;
  reporter.finished = [&](const host_zip::MemberReport& r) { reasons[std::string(r.item->path())] = r.reason; };
  platform::SetBeneathOpenHook(&RenameFolderAwayAtF20);
  run.Run(reporter, 8);
  platform::SetBeneathOpenHook(nullptr);
  ASSERT_TRUE(fs::exists("outside/a"));  // the rename did happen
  for (const std::string& name : FilesIn("outside/a")) EXPECT_EQ(g_in_renamed_folder.count(name), 1u) << name;
  EXPECT_EQ(g_in_renamed_folder.count("f20.txt"), 0u);
  EXPECT_NE(reasons["a/f20.txt"].find("leaves the target folder"), std::string::npos) << reasons["a/f20.txt"];
}

// The same race for real: while qvtool -T 8 writes into dest/a, the folder
// is renamed out of the target again and again; each time, what it holds
// right after is noted, and nothing is to stay in it that came later.
TEST_F(ParallelExtractTest, FoldersRenamedOutOfTheTargetWhileEightThreadsWriteGetNoFileAfter) {
  test::ZipBuilder zip;
  for (int n = 0; n < 3000; ++n) zip.Add("a/f" + std::to_string(n) + ".txt", "data");
  zip.WriteTo("folder.zip");
  fs::create_directories("outside");
  std::vector<std::set<std::string>> noted;
  for (int run = 0; run < 3; ++run) {
    fs::remove_all("dest");
    std::atomic<bool> done = false;
    std::thread extraction([&] {
      test::RunQvtool({"extract", "-q", "-T", "8", "-d", "dest", "folder.zip"});
      done = true;
    });
    while (!done) {
      const fs::path away = "outside/a" + std::to_string(noted.size());
      std::error_code ec;
      fs::rename("dest/a", away, ec);
      if (!ec) noted.push_back(FilesIn(away));
    }
    extraction.join();
  }
  ASSERT_FALSE(noted.empty());
  // Fewer may be there now: a file made after the rename is removed again.
  for (std::size_t n = 0; n < noted.size(); ++n)
    for (const std::string& name : FilesIn("outside/a" + std::to_string(n)))
      EXPECT_EQ(noted[n].count(name), 1u) << "outside/a" << n << "/" << name;
}

TEST_F(ParallelExtractTest, ThreadCountsOutsideOneTo256AreUsageErrors) {
  test::ZipBuilder zip;
  zip.Add("a.txt", "a");
  zip.WriteTo("a.zip");
  for (const char* bad : {"0", "257", "x", "-1", ""})
    EXPECT_EQ(test::RunQvtool({"extract", "-T", bad, "-d", "q", "a.zip"}).exit_status, 2) << bad;
  EXPECT_EQ(test::RunQvtool({"extract", "--threads=256", "-d", "q", "a.zip"}).exit_status, 0);
  EXPECT_EQ(test::RunQvtool({"extract", "-T3", "--reader=kernel", "-d", "r", "a.zip"}).exit_status, 2);
}

}  // namespace
}  // namespace qv::tools
