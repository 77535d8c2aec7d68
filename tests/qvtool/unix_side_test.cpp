// What qvtool extract restores of the Unix side of an archive, against
// Info-ZIP unzip and bsdtar where they are right: file and folder modes
// (never setuid, setgid or sticky, the umask applied), symlinks only when
// their target stays inside the target folder, also through the links
// already there (unzip makes them all),
// the extended-timestamp field for files and folders, folders stamped after
// their contents. Archives by Info-ZIP zip -y and by Python's zipfile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/extract/unix_attributes.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

// Extracts archives with qvtool and checks the links, modes and times that end up on disk. The
// first test hands host_zip::SymlinkRefusal plain strings; the others share a fixture with its own
// scratch folder, build an archive there and run the tool on it. Our output goes to "q" or a name
// starting with it, that of the other tools to "u" or "p", and the two are compared only where
// both should agree. The mode and time helpers look at a path itself, never through a link, and a
// Umask object must be alive while a tool runs for its mask to count.
TEST(SymlinkRefusalTest, OnlyTargetsThatStayInsideAreMade) {
  struct Case {
    const char* link;
    const char* target;
    bool made;
  };
  // A target is judged from the folder that holds the link. "d/e/l" lies two levels down, so
  // "../../a.txt" climbs just to the target folder and a third ".." would leave it. A ".." that
  // comes after a name is refused even when the words alone stay inside, as in "x/..".
  const Case cases[] = {
      {"l", "a.txt", true},
      {"l", "./d/a.txt", true},
      {"l", ".", true},              // the target folder itself
      {"d/l", "../a.txt", true},
      {"d/e/l", "../../a.txt", true},
      {"d/l", "./../a.txt", true},
      {"d/l", "..//a.txt", true},
      {"l", "../a.txt", false},       // one above the target folder
      {"d/l", "../../a.txt", false},
      {"d/e/l", "../../../etc/passwd", false},
      {"l", "/etc/passwd", false},    // absolute
      {"d/l", "e/../a.txt", false},   // climbs back after a name: e may be a link
      {"l", "x/..", false},
      {"l", "", false},
  };
  for (const Case& c : cases) {
    // An empty answer means the link may be made; any text is a refusal.
    EXPECT_EQ(host_zip::SymlinkRefusal(c.link, c.target).empty(), c.made) << c.link << " -> " << c.target;
  }
}

// The umask of this process for one test, restored after it.
class Umask {
 public:
  // umask() sets the new mask and returns the old one, so a single call does both. The mask
  // belongs to the whole process and is inherited by children, which is how it reaches the qvtool
  // that a test starts.
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// The mask 07777 drops the file type but keeps setuid, setgid and sticky, so one of these left on
// a file makes a comparison fail. When lstat fails the failure is recorded and the zeroed struct
// gives mode 0.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

time_t MtimeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

void SetMtime(const fs::path& path, time_t when) {
  // The first entry is the access time, the second the modification time. AT_SYMLINK_NOFOLLOW
  // stamps a link itself and not its target.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

test::RunResult Peer(const std::string& program, const std::vector<std::string>& args) {
  // Run puts quotes round each word, so the shell would not see an assignment among them; env(1)
  // takes the leading NAME=value and sets it for this one program.
  std::vector<std::string> full = {"LC_ALL=C.UTF-8", program};
  full.insert(full.end(), args.begin(), args.end());
  return test::Run("/usr/bin/env", full);
}

class UnixSideTest : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture object, and so a fresh folder, which goes when the test ends.
  test::ScratchDir scratch_;
};

TEST_F(UnixSideTest, ZipYSymlinksAreMadeOnlyWhenTheyStayInside) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  fs::create_directories("src/d/e");
  test::WriteFileBytes("src/a.txt", test::ToBytes("top\n"));
  test::WriteFileBytes("src/d/b.txt", test::ToBytes("inner\n"));
  struct Link {
    const char* at;
    const char* target;
    bool made;
  };
  // "d/e/chain" climbs to the top and comes down again, which stays inside. "d/back" does not: its
  // target goes into d/e, then up three times, past d and the top to one level above.
  const Link links[] = {
      {"in", "a.txt", true},
      {"d/up", "../a.txt", true},
      {"d/e/chain", "../../d/b.txt", true},
      {"d/e/folder", "..", true},
      {"out", "../outside.txt", false},
      {"d/e/far", "../../../../etc/passwd", false},
      {"abs", "/etc/passwd", false},
      {"d/back", "e/../../../x", false},
  };
  // A symlink only stores its text, so the targets that do not exist can be given as well.
  for (const Link& link : links) fs::create_symlink(link.target, fs::path("src") / link.at);
  // With -y zip stores the links themselves and not the files they lead to. It runs inside src, so
  // the member names match the `at` column.
  const test::RunResult zipped = test::Run("/bin/sh", {"-c", "cd src && " + test::ZipPath() + " -qry ../links.zip ."});
  ASSERT_EQ(zipped.exit_status, 0) << zipped.err;

  const test::RunResult ours = test::RunQvtool({"extract", "-q", "-d", "q", "links.zip"});
  // Refused links make the exit status 1, although the rest of the archive is still extracted, as
  // the loop below checks.
  EXPECT_EQ(ours.exit_status, 1) << ours.err;
  const bool unzip = !test::UnzipPath().empty();
  if (unzip) {
    // unzip's status 1 means that it finished with warnings, so it passes here.
    ASSERT_LE(Peer(test::UnzipPath(), {"-qq", "links.zip", "-d", "u"}).exit_status, 1);
  }
  for (const Link& link : links) {
    const fs::path ours_at = fs::path("q") / link.at;
    if (!link.made) {
      // is_symlink does not follow the path and is false for one that does not exist, so it fits a
      // link that was never made.
      EXPECT_FALSE(fs::is_symlink(ours_at)) << link.at;
      EXPECT_NE(ours.err.find(std::string(link.at) + ": it is a symlink"), std::string::npos) << ours.err;
      continue;
    }
    ASSERT_TRUE(fs::is_symlink(ours_at)) << link.at << "\n" << ours.err;
    EXPECT_EQ(fs::read_symlink(ours_at), link.target);
    if (unzip) {
      EXPECT_EQ(fs::read_symlink(ours_at), fs::read_symlink(fs::path("u") / link.at)) << link.at;
    }
  }
  // Reading goes through the link: from q/d/e up to q, then down to d/b.txt.
  EXPECT_EQ(test::ReadFileBytes("q/d/e/chain"), test::ToBytes("inner\n"));
  // Four rows of the table have made = false. The total after "of" is left open, since zip also
  // stores the folders.
  EXPECT_NE(ours.err.find("4 of "), std::string::npos) << ours.err;
}

TEST_F(UnixSideTest, AMemberThroughALinkOfTheArchiveIsRefused) {
  test::ZipBuilder zip;
  // The data of a symlink member is its target, here the folder "sub" of the same archive.
  auto& link = zip.Add("l", "sub");
  link.host_system = 3;
  // The upper 16 bits hold the Unix mode, 0120000 for a symlink and 0777 for its permissions; host
  // system 3 says that they are to be read as Unix.
  link.external_attributes = 0120777u << 16;
  zip.AddDirectory("sub/");
  zip.Add("l/x.txt", "through the link");
  zip.WriteTo("through.zip");
  const test::RunResult ours = test::RunQvtool({"extract", "-q", "-d", "q", "through.zip"});
  EXPECT_EQ(ours.exit_status, 1);
  EXPECT_TRUE(fs::is_symlink("q/l"));
  // Following the link would have put the file into sub, which is still inside the target folder;
  // the member is refused even so.
  EXPECT_FALSE(fs::exists("q/sub/x.txt"));
  EXPECT_NE(ours.err.find("l/x.txt: clash"), std::string::npos) << ours.err;
}

// Symlinks already in the target folder (the user's, or planted there) that
// lead out of it: a link of the archive whose target passes through one is
// refused, although its words stay inside; one through a link that stays
// inside is made.
TEST_F(UnixSideTest, ALinkThroughASymlinkAlreadyInTheTargetThatLeadsOutIsRefused) {
  fs::create_directories("q/d");
  fs::create_directories("outside");
  fs::create_directory_symlink(fs::absolute("outside"), "q/absolute");
  // A relative target counts from the folder of the link, so "../outside" read from q is the
  // folder next to q.
  fs::create_directory_symlink("../outside", "q/climbs");
  fs::create_directory_symlink("d", "q/inside");
  struct Link {
    const char* at;
    const char* target;
    bool made;
  };
  // Neither secret nor x.txt exists anywhere: the decision rests on the folders on the way, not on
  // the final file. "d/plain" ends at a planted link instead of passing through it, and as that
  // one leads to q/d, it is made.
  const Link links[] = {
      {"via-absolute", "absolute/secret", false},
      {"d/via-climbs", "../climbs/secret", false},
      {"via-inside", "inside/x.txt", true},
      {"d/plain", "../inside", true},
  };
  test::ZipBuilder zip;
  for (const Link& link : links) {
    test::ZipMember& m = zip.Add(link.at, link.target);
    m.host_system = 3;
    m.external_attributes = 0120777u << 16;
  }
  zip.WriteTo("planted.zip");
  const test::RunResult ours = test::RunQvtool({"extract", "-q", "-d", "q", "planted.zip"});
  EXPECT_EQ(ours.exit_status, 1) << ours.err;
  for (const Link& link : links) {
    EXPECT_EQ(fs::is_symlink(fs::path("q") / link.at), link.made) << link.at;
    // Both sides are booleans, so the message has to be there for a refused link and has to be
    // absent for one that was made.
    EXPECT_EQ(ours.err.find(std::string(link.at) + ": it is a symlink whose target (" + link.target +
                            ") leads out of the target folder through a symlink there") != std::string::npos,
              !link.made)
        << ours.err;
  }
  EXPECT_TRUE(fs::is_empty("outside"));
}

TEST_F(UnixSideTest, ModesLoseSetuidSetgidAndStickyAndTakeTheUmask) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  struct Entry {
    const char* name;
    mode_t stored;
  };
  const Entry entries[] = {{"run", 0755}, {"text", 0644}, {"setuid", 04755}, {"secret", 0600}, {"shared", 01777}};
  fs::create_directories("src");
  for (const Entry& e : entries) {
    const fs::path at = fs::path("src") / e.name;
    // 01000 is the sticky bit, which only "shared" has, so that entry becomes a folder and the
    // others files.
    if (e.stored & 01000) {
      fs::create_directory(at);
    } else {
      test::WriteFileBytes(at, test::ToBytes(e.name));
    }
    // Creation modes are cut by the umask of the moment; chmod sets the stored mode exactly,
    // special bits included.
    ASSERT_EQ(::chmod(at.c_str(), e.stored), 0);
  }
  ASSERT_EQ(test::Run("/bin/sh", {"-c", "cd src && " + test::ZipPath() + " -qr ../modes.zip ."}).exit_status, 0);
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    const Umask umask(mask);
    const std::string dir = mask == 022 ? "q022" : "q077";
    ASSERT_EQ(test::RunQvtool({"extract", "-q", "-d", dir, "modes.zip"}).exit_status, 0);
    for (const Entry& e : entries) {
      // Worked for "setuid": 04755 & 0777 is 0755, which stays 0755 under umask 022 and becomes
      // 0700 under 077. "shared" goes from 01777 to 0755 and 0700.
      EXPECT_EQ(ModeOf(fs::path(dir) / e.name), e.stored & 0777 & ~mask) << e.name << " under umask 0" << std::oct << mask;
    }
  }
  // unzip keeps the permission bits as stored (no umask) and also drops
  // setuid: under umask 022 it agrees on every entry but the sticky one.
  if (!test::UnzipPath().empty()) {
    // The four modes compared have no write bit for group or others, so a umask of 022 takes
    // nothing from them and ours equal the stored bits.
    const Umask umask(022);
    ASSERT_EQ(Peer(test::UnzipPath(), {"-qq", "modes.zip", "-d", "u"}).exit_status, 0);
    for (const char* name : {"run", "text", "setuid", "secret"})
      EXPECT_EQ(ModeOf(fs::path("q022") / name), ModeOf(fs::path("u") / name)) << name;
  }
}

// Python's zipfile writes the external attributes and extra fields we
// give it: modes a zip tool would not, a 0x5455 field, a folder stamped
// before its contents.
constexpr char kPythonArchive[] = R"(
import struct, zipfile
def entry(name, system, attributes, stamp=None):
    info = zipfile.ZipInfo(name, (2010, 1, 2, 3, 4, 6))
    info.create_system = system
    info.external_attr = attributes
    if stamp is not None:
        info.extra = struct.pack('<HHBl', 0x5455, 5, 1, stamp)
    return info
with zipfile.ZipFile('made.zip', 'w') as z:
    z.writestr(entry('dir/', 3, (0o40750 << 16) | 0x10, 1000000000), b'')
    z.writestr(entry('dir/sub/', 3, (0o40700 << 16) | 0x10), b'')
    z.writestr(entry('dir/sub/deep.txt', 3, 0o100640 << 16, 1234567890), b'deep')
    z.writestr(entry('dir/rw', 3, 0o100600 << 16), b'rw')
    z.writestr(entry('dir/all', 3, 0o107777 << 16), b'all')
    z.writestr(entry('dir/dos.txt', 0, 0x21), b'dos')
    z.writestr(entry('dir/link', 3, 0o120777 << 16), b'rw')
)";

TEST_F(UnixSideTest, HandMadeAttributesAndTimestampsAgainstUnzipAndBsdtar) {
  const test::RunResult made = test::Run("/usr/bin/env", {"python3", "-c", kPythonArchive});
  if (made.exit_status != 0) GTEST_SKIP() << "python3 cannot write the archive: " << made.err;
  const Umask umask(022);
  const test::RunResult ours = test::RunQvtool({"extract", "-q", "-d", "q", "made.zip"});
  ASSERT_EQ(ours.exit_status, 0) << ours.err;
  struct Expect {
    const char* name;
    mode_t mode;
  };
  // "dir/all" is stored with all twelve bits, 07777, and comes out as 0777 & ~022 = 0755.
  // "dir/dos.txt" has host system 0 and so no Unix mode: it gets 0644, in spite of its DOS
  // read-only bit.
  const Expect modes[] = {{"dir", 0750}, {"dir/sub", 0700}, {"dir/sub/deep.txt", 0640}, {"dir/rw", 0600},
                          {"dir/all", 0755}, {"dir/dos.txt", 0644}};
  for (const Expect& e : modes) EXPECT_EQ(ModeOf(fs::path("q") / e.name), e.mode) << e.name;
  EXPECT_EQ(fs::read_symlink("q/dir/link"), "rw");
  // The field's time for the file and for the folder written before it;
  // the DOS time where there is no field.
  EXPECT_EQ(MtimeOf("q/dir/sub/deep.txt"), 1234567890);
  // Creating entries in a folder renews its time, so this holds only if dir is stamped after its
  // members are written, though it comes first in the archive.
  EXPECT_EQ(MtimeOf("q/dir"), 1000000000);
  struct tm local {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 2010-01-02 03:04:06, the time in the
  // script. DOS times are local time without a zone, hence mktime, and tm_isdst = -1 leaves it to
  // find out about summer time.
  local.tm_year = 110, local.tm_mon = 0, local.tm_mday = 2, local.tm_hour = 3, local.tm_min = 4, local.tm_sec = 6;
  local.tm_isdst = -1;
  EXPECT_EQ(MtimeOf("q/dir/rw"), std::mktime(&local));
  EXPECT_EQ(MtimeOf("q/dir/sub"), std::mktime(&local));

  for (const std::string& peer : {test::UnzipPath(), test::BsdtarPath()}) {
    if (peer.empty()) continue;
    fs::create_directory("p");
    const bool is_unzip = peer == test::UnzipPath();
    const test::RunResult theirs = is_unzip ? Peer(peer, {"-qq", "made.zip", "-d", "p"})
                                            : Peer(peer, {"-xf", "made.zip", "-C", "p"});
    ASSERT_EQ(theirs.exit_status, 0) << peer << ": " << theirs.err;
    for (const char* name : {"dir", "dir/sub", "dir/sub/deep.txt", "dir/rw", "dir/dos.txt"})
      EXPECT_EQ(MtimeOf(fs::path("q") / name), MtimeOf(fs::path("p") / name)) << peer << " " << name;
    // "dir/all" would not match here: unzip applies no umask and gives 0777 where ours is 0755.
    for (const char* name : {"dir/sub/deep.txt", "dir/rw"})
      EXPECT_EQ(ModeOf(fs::path("q") / name), ModeOf(fs::path("p") / name)) << peer << " " << name;
    // The owner needs write and search rights to empty a folder. The outer one is opened first, as
    // dir/sub can only be reached through it; then "p" is free for the next tool.
    fs::permissions("p/dir", fs::perms::owner_all, fs::perm_options::add);
    fs::permissions("p/dir/sub", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all("p");
  }
}

TEST_F(UnixSideTest, FoldersOfZipAreStampedAfterTheirContents) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  fs::create_directories("src/top/mid/low");
  test::WriteFileBytes("src/top/mid/low/f.txt", test::ToBytes("f"));
  test::WriteFileBytes("src/top/g.txt", test::ToBytes("g"));
  const time_t stamps[] = {946684800, 978307200, 1009843200, 1041379200};  // 2000..2003
  // The stamps are set only after both files exist, since creating an entry would renew its
  // folder's time. Setting a time inside a folder does not touch the folder's own.
  SetMtime("src/top/mid/low/f.txt", stamps[0]);
  SetMtime("src/top/mid/low", stamps[1]);
  SetMtime("src/top/mid", stamps[2]);
  SetMtime("src/top", stamps[3]);
  ASSERT_EQ(test::Run("/bin/sh", {"-c", "cd src && " + test::ZipPath() + " -qr ../tree.zip top"}).exit_status, 0);
  ASSERT_EQ(test::RunQvtool({"extract", "-q", "-d", "q", "tree.zip"}).exit_status, 0);
  EXPECT_EQ(MtimeOf("q/top/mid/low/f.txt"), stamps[0]);
  // Each level has a different year, so a folder stamped too early, or with another's time, shows
  // up here.
  EXPECT_EQ(MtimeOf("q/top/mid/low"), stamps[1]);
  EXPECT_EQ(MtimeOf("q/top/mid"), stamps[2]);
  EXPECT_EQ(MtimeOf("q/top"), stamps[3]);
}

}  // namespace
}  // namespace qv::tools
