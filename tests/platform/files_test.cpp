// DOS names on the host: separators, ".\", case-blind lookup for open,
// erase and create, drive letters, and the file calls' DOS error codes.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::test::ReadFileBytes;
using qv::test::ScratchDir;
using qv::test::ToBytes;
using qv::test::WriteFileBytes;

std::string ReadAllThrough(std::string_view dos_name) {
  DosResult<File> file = File::OpenRead(dos_name);
  EXPECT_TRUE(file.ok()) << dos_name;
  std::uint8_t buffer[256];
  DosResult<std::size_t> got = file.value.Read(buffer);
  EXPECT_TRUE(got.ok());
  return std::string(reinterpret_cast<char*>(buffer), got.value);
}

TEST(DosNames, MapSeparatorsAndCurrentDirectoryOntoHostPaths) {
  ScratchDir dir;
  fs::create_directories("SUB/Deep");
  WriteFileBytes("SUB/Deep/file.txt", ToBytes("deep"));
  struct Case {
    const char* dos_name;
    const char* host_path;
  } cases[] = {
      {".\\sub\\deep\\FILE.TXT", "SUB/Deep/file.txt"},
      {"sub/DEEP/file.txt", "SUB/Deep/file.txt"},
      {"sub\\\\.\\deep\\file.txt", "SUB/Deep/file.txt"},
      {".\\", "."},
      {".\\sub\\", "SUB"},
      {".\\sub\\new.txt", "SUB/new.txt"},  // a new name keeps its spelling
  };
  for (const Case& c : cases) {
    DosResult<fs::path> path = HostPath(c.dos_name);
    ASSERT_TRUE(path.ok()) << c.dos_name;
    EXPECT_EQ(path.value, fs::path(c.host_path)) << c.dos_name;
  }
  EXPECT_EQ(ReadAllThrough(".\\SUB\\deep\\File.Txt"), "deep");
}

TEST(DosNames, DriveCIsThePrivateRootAndOtherDrivesAreMissingPaths) {
  ScratchDir dir;
  WriteFileBytes(dir.drive_c() / "QUENVORA.TMP", ToBytes("archive"));
  EXPECT_EQ(HostPath("c:\\quenvora.tmp").value, dir.drive_c() / "QUENVORA.TMP");
  EXPECT_EQ(HostPath("C:quenvora.tmp").value, dir.drive_c() / "QUENVORA.TMP");
  EXPECT_EQ(ReadAllThrough("c:\\quenvora.tmp"), "archive");
  EXPECT_EQ(HostPath("d:\\quenvora.tmp").error, DosError::kPathNotFound);
  EXPECT_EQ(File::Create("a:\\x").error, DosError::kPathNotFound);
}

TEST(DosNames, ExactSpellingWinsElseTheFirstCaseVariantInByteOrder) {
  ScratchDir dir;
  WriteFileBytes("font1.bin", ToBytes("lower"));
  WriteFileBytes("Font1.Bin", ToBytes("mixed"));
  WriteFileBytes("FONT1.BIN", ToBytes("upper"));
  EXPECT_EQ(ReadAllThrough("font1.bin"), "lower");
  EXPECT_EQ(ReadAllThrough("Font1.Bin"), "mixed");
  EXPECT_EQ(ReadAllThrough("fONT1.bIN"), "upper");  // "FONT1.BIN" sorts first
}

// A name is looked up in one step while it matches the host exactly (also
// through a directory symlink and ".."), and component by component from
// the first one that does not; both give the same host path.
TEST(DosNames, EachComponentIsFoundWhereverTheSpellingStopsMatching) {
  ScratchDir dir;
  fs::create_directories("SUB/Deep");
  WriteFileBytes("SUB/Deep/file.txt", ToBytes("deep"));
  WriteFileBytes("SUB/Deep/Other.TXT", ToBytes("other"));
  WriteFileBytes("SUB/plain.txt", ToBytes("plain"));
  fs::create_directory_symlink("SUB/Deep", "link");
  fs::create_symlink("absent", "dangling");
  struct Case {
    const char* dos_name;
    const char* host_path;  // nullptr: error 3
  } cases[] = {
      {"SUB\\Deep\\file.txt", "SUB/Deep/file.txt"},
      {"SUB\\Deep\\FILE.TXT", "SUB/Deep/file.txt"},
      {"SUB\\Deep\\other.txt", "SUB/Deep/Other.TXT"},
      {"SUB\\Deep\\new.txt", "SUB/Deep/new.txt"},
      {"sub\\Deep\\file.txt", "SUB/Deep/file.txt"},
      {"sub\\deep\\NEW.txt", "SUB/Deep/NEW.txt"},
      {"SUB\\..\\SUB\\Deep\\file.txt", "SUB/../SUB/Deep/file.txt"},
      {"sub\\..\\sub\\deep\\FILE.TXT", "SUB/../SUB/Deep/file.txt"},
      {"link\\file.txt", "link/file.txt"},
      {"LINK\\FILE.TXT", "link/file.txt"},
      {"LINK\\..\\PLAIN.TXT", "link/../plain.txt"},  // ".." of the directory the link leads to
      {"dangling", "dangling"},
      {"DANGLING", "dangling"},
      {"SUB\\plain.txt\\x", nullptr},
      {"sub\\PLAIN.TXT\\x", nullptr},
      {"SUB\\none\\x", nullptr},
      {"sub\\none\\x", nullptr},
      {"dangling\\x", nullptr},
      {"SUB\\Deep\\file.txt\\..", nullptr},
  };
  for (const Case& c : cases) {
    DosResult<fs::path> path = HostPath(c.dos_name);
    if (c.host_path == nullptr) {
      EXPECT_EQ(path.error, DosError::kPathNotFound) << c.dos_name;
    } else {
      ASSERT_TRUE(path.ok()) << c.dos_name;
      EXPECT_EQ(path.value.string(), c.host_path) << c.dos_name;
    }
  }
}

TEST(DosNames, EntryKindSeesTheLastComponentWithoutFollowingIt) {
  ScratchDir dir;
  fs::create_directories("SUB");
  WriteFileBytes("SUB/plain.txt", ToBytes("plain"));
  fs::create_directory_symlink("SUB", "Link");
  fs::create_symlink("absent", "dangling");
  EXPECT_EQ(EntryKindOf("sub"), EntryKind::kDirectory);
  EXPECT_EQ(EntryKindOf(".\\SUB\\"), EntryKind::kDirectory);
  EXPECT_EQ(EntryKindOf("link"), EntryKind::kSymlink);
  EXPECT_EQ(EntryKindOf("DANGLING"), EntryKind::kSymlink);
  EXPECT_EQ(EntryKindOf("sub\\PLAIN.TXT"), EntryKind::kOther);
  EXPECT_EQ(EntryKindOf("link\\plain.txt"), EntryKind::kOther);
  EXPECT_EQ(EntryKindOf("sub\\none.txt"), EntryKind::kMissing);
  EXPECT_EQ(EntryKindOf("none\\x"), EntryKind::kMissing);
  EXPECT_EQ(EntryKindOf("d:\\x"), EntryKind::kMissing);
}

// A name resolved once serves open, create and the time stamp as the name
// itself does.
TEST(DosNames, AResolvedNameServesOpenCreateAndTime) {
  ScratchDir dir;
  WriteFileBytes("FONT1.BIN", ToBytes("old"));
  const ResolvedName name = ResolveName("font1.bin");
  ASSERT_TRUE(name.host.ok());
  EXPECT_EQ(name.host.value, fs::path("FONT1.BIN"));
  EXPECT_TRUE(File::OpenRead(name).ok());
  DosResult<File> created = File::Create(name, CreateMode::kNoSymlinks);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value.Close(), DosError::kNone);
  EXPECT_EQ(ReadFileBytes("FONT1.BIN"), ToBytes(""));
  const std::uint32_t stamp = DosDateTimeFromUnix(1'000'000'000);
  EXPECT_EQ(SetFileDosTime(name, stamp), DosError::kNone);
  EXPECT_EQ(GetFileDosTime("Font1.Bin").value, stamp);

  EXPECT_EQ(File::OpenRead(ResolveName("missing.txt")).error, DosError::kFileNotFound);
  EXPECT_EQ(File::Create(ResolveName("nodir\\x.txt")).error, DosError::kPathNotFound);
  const ResolvedName directory = ResolveName("pics\\");
  EXPECT_EQ(File::Create(directory).error, DosError::kPathNotFound);
  EXPECT_EQ(SetFileDosTime(directory, stamp), DosError::kPathNotFound);
  EXPECT_FALSE(fs::exists("pics"));
}

TEST(DosNames, OpenEraseAndCreateIgnoreCase) {
  ScratchDir dir;
  WriteFileBytes("FONT1.BIN", ToBytes("font"));
  EXPECT_EQ(ReadAllThrough("font1.bin"), "font");

  // Creating the name in another case reuses (and truncates) that file.
  DosResult<File> created = File::Create("Font1.bin");
  ASSERT_TRUE(created.ok());
  const std::uint8_t text[] = {'n', 'e', 'w'};
  EXPECT_EQ(created.value.Write(text).value, 3u);
  EXPECT_EQ(created.value.Close(), DosError::kNone);
  EXPECT_EQ(ReadFileBytes("FONT1.BIN"), ToBytes("new"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);  // FONT1.BIN and c

  EXPECT_EQ(EraseFile("font1.BIN"), DosError::kNone);
  EXPECT_FALSE(fs::exists("FONT1.BIN"));
}

TEST(DosNames, MissingFilesAndMissingPathsGiveTheirDosCodes) {
  ScratchDir dir;
  fs::create_directory("sub");
  WriteFileBytes("plain.txt", ToBytes("x"));
  EXPECT_EQ(File::OpenRead("nothing.txt").error, DosError::kFileNotFound);
  EXPECT_EQ(File::OpenRead("sub\\nothing.txt").error, DosError::kFileNotFound);
  EXPECT_EQ(File::OpenRead("nodir\\file.txt").error, DosError::kPathNotFound);
  EXPECT_EQ(File::Create("nodir\\file.txt").error, DosError::kPathNotFound);
  EXPECT_EQ(File::OpenRead("plain.txt\\file.txt").error, DosError::kPathNotFound);
  EXPECT_EQ(File::OpenRead("").error, DosError::kFileNotFound);
  EXPECT_EQ(File::OpenRead("sub").error, DosError::kAccessDenied);  // a directory is no file
  EXPECT_EQ(File::Create("SUB").error, DosError::kAccessDenied);
  EXPECT_EQ(EraseFile("nothing.txt"), DosError::kFileNotFound);
  EXPECT_EQ(EraseFile("nodir\\nothing.txt"), DosError::kPathNotFound);
  // A name ending in a separator is a directory: no file is made of it.
  EXPECT_EQ(File::Create("pics\\").error, DosError::kPathNotFound);
  EXPECT_EQ(File::Create(".\\sub/").error, DosError::kPathNotFound);
  EXPECT_EQ(File::OpenRead("sub\\").error, DosError::kPathNotFound);
  EXPECT_EQ(EraseFile("plain.txt\\"), DosError::kPathNotFound);
  EXPECT_FALSE(fs::exists("pics"));
  EXPECT_TRUE(fs::exists("plain.txt"));
}

TEST(Create, RefusesASymlinkOnlyWhenAskedTo) {
  ScratchDir dir;
  WriteFileBytes("target.txt", ToBytes("keep"));
  fs::create_symlink("target.txt", "link.txt");
  fs::create_symlink("absent.txt", "dangling.txt");
  EXPECT_EQ(File::Create("LINK.TXT", CreateMode::kNoSymlinks).error, DosError::kAccessDenied);
  EXPECT_EQ(File::Create("dangling.txt", CreateMode::kNoSymlinks).error, DosError::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("target.txt"), ToBytes("keep"));
  EXPECT_FALSE(fs::exists("absent.txt"));

  DosResult<File> through = File::Create("link.txt");
  ASSERT_TRUE(through.ok());
  EXPECT_EQ(through.value.Close(), DosError::kNone);
  EXPECT_EQ(ReadFileBytes("target.txt"), ToBytes(""));
}

TEST(File, ReadsWritesSeeksAndReportsCounts) {
  ScratchDir dir;
  {
    DosResult<File> out = File::Create("data.bin");
    ASSERT_TRUE(out.ok());
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(out.value.Write(bytes).value, 10u);
    EXPECT_EQ(out.value.Size().value, 10);
    EXPECT_EQ(out.value.Close(), DosError::kNone);
    EXPECT_EQ(out.value.Close(), DosError::kInvalidHandle);
    EXPECT_EQ(out.value.Write(bytes).error, DosError::kInvalidHandle);
  }
  DosResult<File> in = File::OpenRead("DATA.BIN");
  ASSERT_TRUE(in.ok());
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(in.value.Seek(6), DosError::kNone);
  DosResult<std::size_t> tail = in.value.Read(buffer);
  EXPECT_TRUE(tail.ok());
  EXPECT_EQ(tail.value, 4u);  // fewer at the end of the file
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(in.value.Read(buffer).value, 0u);
  EXPECT_EQ(in.value.Seek(-1), DosError::kInvalidFunction);
  // A read-only handle cannot write.
  EXPECT_EQ(in.value.Write(std::span<const std::uint8_t>(buffer, 1)).error, DosError::kInvalidHandle);
}

TEST(File, ArmedShortWriteStoresPartOfTheNthWrite) {
  ScratchDir dir;
  DosResult<File> out = File::Create("short.bin");
  ASSERT_TRUE(out.ok());
  const std::uint8_t bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  ArmShortWrite(2, 3);
  EXPECT_EQ(out.value.Write(bytes).value, 8u);
  DosResult<std::size_t> second = out.value.Write(bytes);
  EXPECT_TRUE(second.ok());
  EXPECT_EQ(second.value, 3u);
  EXPECT_EQ(out.value.Write(bytes).value, 8u);  // disarmed after firing
  EXPECT_EQ(out.value.Close(), DosError::kNone);
  EXPECT_EQ(ReadFileBytes("short.bin"), ToBytes("abcdefghabcabcdefgh"));
}

TEST(Directories, MakeChangeAndCurrentIgnoreCaseAndGiveDosCodes) {
  ScratchDir dir;
  EXPECT_EQ(MakeDirectory("Pics"), DosError::kNone);
  EXPECT_EQ(MakeDirectory("PICS"), DosError::kAccessDenied);  // exists, in another case
  EXPECT_EQ(MakeDirectory("none\\deeper"), DosError::kPathNotFound);
  EXPECT_EQ(ChangeDirectory("nowhere"), DosError::kPathNotFound);
  EXPECT_EQ(ChangeDirectory(".\\pics"), DosError::kNone);
  EXPECT_EQ(CurrentDirectory().value, (dir.path() / "Pics").string());
  EXPECT_EQ(ChangeDirectory(".."), DosError::kNone);
  EXPECT_EQ(ChangeDirectory("c:\\"), DosError::kNone);
  EXPECT_EQ(fs::current_path(), dir.drive_c());
}

TEST(DosErrorFromErrno, MapsHostErrorsThroughOneTable) {
  struct Case {
    int host_errno;
    DosError expected;
  } cases[] = {
      {0, DosError::kNone},
      {ENOENT, DosError::kFileNotFound},
      {ENOTDIR, DosError::kPathNotFound},
      {ENAMETOOLONG, DosError::kPathNotFound},
      {EMFILE, DosError::kTooManyOpenFiles},
      {ENFILE, DosError::kTooManyOpenFiles},
      {EACCES, DosError::kAccessDenied},
      {EPERM, DosError::kAccessDenied},
      {EISDIR, DosError::kAccessDenied},
      {EEXIST, DosError::kAccessDenied},
      {ENOTEMPTY, DosError::kAccessDenied},
      {EBADF, DosError::kInvalidHandle},
      {ENOMEM, DosError::kNotEnoughMemory},
      {EROFS, DosError::kWriteProtected},
      {EIO, DosError::kReadFault},
      {ENOSPC, DosError::kDiskFull},
      {EINVAL, DosError::kInvalidFunction},
      {EPROTO, DosError::kGeneralFailure},  // anything unknown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.host_errno), c.expected) << "errno " << c.host_errno;
  }
}

}  // namespace
}  // namespace qv::platform
