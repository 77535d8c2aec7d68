// qvtool on the members archivists meet beyond the four old methods, run as
// a user runs it: archives written by Info-ZIP zip, Python's zipfile and
// 7-Zip (and Zstandard members built with libzstd), each extracted, piped
// (-p) and tested, against the original bytes and against what 7z or unzip
// give; wrong passwords, which leave no file (and one that passes the check
// bytes, named as what it may be); archives cut short, whose whole members
// are extracted while the lost one is named, told apart from a stream that
// needs more than its packed size; the password asked for once on a
// terminal, and the terminal given back on Ctrl-C.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "methods/traditional_decryption.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/member_decoder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunQvtool;

test::RunResult Sh(const std::string& command) { return test::Run("/bin/sh", {"-c", command}); }

Bytes Text() {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "Line " + std::to_string(i * 7919 % 1000) + ": cikkek, kepek es zene.\n";
  return test::ToBytes(text);
}

Bytes Binary() {
  Bytes bytes;
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<std::uint8_t>((x >> 16) % 40 + (i % 1000 < 500 ? 0 : 100)));
  }
  return bytes;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct PeerCase {
  const char* label;
  const char* peer;     // the program that must be installed ("" for none)
  const char* command;  // writes peer.zip from text.txt and binary.bin ("" for the Zstandard archive)
  const char* password;
  bool seven_zip_reads;  // 7z x -so reads it, for the comparison
  bool unzip_reads;      // unzip -p reads it
};

const PeerCase kPeerCases[] = {
    {"zip -Z bzip2", "zip", "zip -q -Z bzip2 peer.zip text.txt binary.bin", "", true, true},
    {"zip -P", "zip", "zip -q -P s3cret peer.zip text.txt binary.bin", "s3cret", true, true},
    {"zipfile LZMA", "python3",
     "python3 -c \"import zipfile as z; a=z.ZipFile('peer.zip','w',z.ZIP_LZMA); a.write('text.txt'); "
     "a.write('binary.bin'); a.close()\"",
     "", true, false},
    {"zipfile bzip2", "python3",
     "python3 -c \"import zipfile as z; a=z.ZipFile('peer.zip','w',z.ZIP_BZIP2); a.write('text.txt'); "
     "a.write('binary.bin'); a.close()\"",
     "", true, true},
    {"7z Deflate64", "7z", "7z a -tzip -mm=Deflate64 peer.zip text.txt binary.bin", "", true, true},
    {"7z BZip2", "7z", "7z a -tzip -mm=BZip2 peer.zip text.txt binary.bin", "", true, true},
    {"7z LZMA", "7z", "7z a -tzip -mm=LZMA peer.zip text.txt binary.bin", "", true, false},
    {"7z PPMd", "7z", "7z a -tzip -mm=PPMd peer.zip text.txt binary.bin", "", true, false},
    {"7z XZ", "7z", "7z a -tzip -mm=XZ peer.zip text.txt binary.bin", "", true, false},
    {"7z AES-256", "7z", "7z a -tzip -mem=AES256 -ps3cret peer.zip text.txt binary.bin", "s3cret", true, false},
    {"7z AES-128 LZMA", "7z", "7z a -tzip -mm=LZMA -mem=AES128 -ps3cret peer.zip text.txt binary.bin", "s3cret", true, false},
    {"7z ZipCrypto", "7z", "7z a -tzip -mem=ZipCrypto -ps3cret peer.zip text.txt binary.bin", "s3cret", true, true},
    {"Zstandard (libzstd)", "", "", "", false, false},
};

Bytes ZstdFrame(const Bytes& data) {
  Bytes out(ZSTD_compressBound(data.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 9);
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

class HostMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes("text.txt", text_);
    test::WriteFileBytes("binary.bin", binary_);
  }
  // peer.zip as the case writes it; false when its peer is missing.
  bool MakePeerArchive(const PeerCase& c) {
    fs::remove("peer.zip");
    if (*c.command == '\0') {
      test::ZipBuilder zip;
      zip.AddPacked("text.txt", 93, ZstdFrame(text_), text_);
      zip.AddPacked("binary.bin", 93, ZstdFrame(binary_), binary_);
      zip.WriteTo("peer.zip");
      return true;
    }
    if (Sh(std::string("command -v ") + c.peer).exit_status != 0) return false;
    EXPECT_EQ(Sh(c.command).exit_status, 0) << c.command;
    return fs::exists("peer.zip");
  }
  std::vector<std::string> WithPassword(const PeerCase& c, std::vector<std::string> args) {
    if (*c.password) args.insert(args.begin() + 1, {"-P", c.password});
    return args;
  }

  test::ScratchDir scratch_;
  Bytes text_ = Text();
  Bytes binary_ = Binary();
};

TEST_F(HostMethodsTest, PeerArchivesExtractPipeAndTestAsTheyWereWritten) {
  for (const PeerCase& c : kPeerCases) {
    SCOPED_TRACE(c.label);
    if (!MakePeerArchive(c)) continue;
    fs::remove_all("out");
    const test::RunResult extracted = RunQvtool(WithPassword(c, {"extract", "-d", "out", "peer.zip"}));
    EXPECT_EQ(extracted.exit_status, 0) << extracted.err;
    EXPECT_EQ(test::ReadFileBytes("out/text.txt"), text_);
    EXPECT_EQ(test::ReadFileBytes("out/binary.bin"), binary_);
    EXPECT_EQ(extracted.out.find("skipping"), std::string::npos) << "every member is written: " << extracted.out;

    const test::RunResult piped = RunQvtool(WithPassword(c, {"extract", "-p", "peer.zip", "binary.bin"}));
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out, AsString(binary_));
    if (c.seven_zip_reads && !test::SevenZipPath().empty()) {
      std::vector<std::string> args = {"x", "-so"};
      if (*c.password) args.push_back(std::string("-p") + c.password);
      args.insert(args.end(), {"peer.zip", "binary.bin"});
      EXPECT_EQ(piped.out, test::Run(test::SevenZipPath(), args).out) << "7z x -so differs";
    }
    if (c.unzip_reads && !test::UnzipPath().empty()) {
      std::vector<std::string> args = {"-p"};
      if (*c.password) args.insert(args.end(), {"-P", c.password});
      args.insert(args.end(), {"peer.zip", "binary.bin"});
      EXPECT_EQ(piped.out, test::Run(test::UnzipPath(), args).out) << "unzip -p differs";
    }

    const test::RunResult tested = RunQvtool(WithPassword(c, {"test", "peer.zip"}));
    EXPECT_EQ(tested.exit_status, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("    testing: binary.bin             OK"), std::string::npos) << tested.out;
    EXPECT_NE(tested.out.find("No errors detected in compressed data of peer.zip."), std::string::npos);
  }
}

// A wrong password is refused by the check bytes: no file is made, an
// existing one is kept, and the message says so. The traditional check byte
// lets one wrong password in 256 through (the member then fails its CRC and
// its file is removed), and the archives are made afresh with random
// headers: other wrong passwords are tried until the check refuses both.
TEST_F(HostMethodsTest, WrongPasswordLeavesNoFileAndFails) {
  for (const PeerCase& c : kPeerCases) {
    if (*c.password == '\0') continue;
    SCOPED_TRACE(c.label);
    if (!MakePeerArchive(c)) continue;
    bool refused_by_check = false;
    for (const char* wrong : {"wrong", "wrong1", "wrong2", "wrong3", "wrong4"}) {
      fs::remove_all("out");
      fs::create_directories("out");
      test::WriteFileBytes("out/binary.bin", test::ToBytes("kept"));
      const test::RunResult run = RunQvtool({"extract", "-P", wrong, "-d", "out", "peer.zip"});
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_FALSE(fs::exists("out/text.txt"));
      if (run.err.find("qvtool: text.txt: wrong password") != std::string::npos &&
          run.err.find("qvtool: binary.bin: wrong password") != std::string::npos) {
        EXPECT_EQ(test::ReadFileBytes("out/binary.bin"), test::ToBytes("kept"));
        refused_by_check = true;
        break;
      }
    }
    EXPECT_TRUE(refused_by_check) << "no wrong password was refused by the check bytes";

    // Without -P and without a terminal nothing is asked and nothing written.
    const test::RunResult none = RunQvtool({"extract", "-d", "out", "peer.zip", "text.txt"});
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_NE(none.err.find("no password was given"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists("out/text.txt"));

    const test::RunResult tested = RunQvtool({"test", "-P", "wrong", "peer.zip"});
    EXPECT_EQ(tested.exit_status, 1);
    EXPECT_NE(tested.out.find("At least one error was detected in peer.zip."), std::string::npos) << tested.out;
  }
}

// A ZipCrypto member whose check byte the password "guess" passes (its CRC's
// high byte is what the header decrypts to), and whose data then fails.
test::ZipMember& AddPassedByGuess(test::ZipBuilder& zip, const std::string& name, std::uint16_t method) {
  Bytes packed;
  methods::TraditionalKeys keys("guess");
  std::uint8_t check = 0;
  for (std::size_t k = 0; k < methods::kTraditionalHeaderSize; ++k) {
    packed.push_back(static_cast<std::uint8_t>(0x35 * k + 7));
    check = keys.Decrypt(packed.back());
  }
  for (int k = 0; k < 64; ++k) packed.push_back(static_cast<std::uint8_t>(k * 29 + 3));
  test::ZipMember& member = zip.AddPacked(name, method, packed, Bytes(64, 'x'));
  member.flags = 1;
  member.crc = std::uint32_t{check} << 24 | 0x00C0FFEEu;
  return member;
}

// One wrong password in 256 passes ZipCrypto's check byte (one in 65 536
// WinZip AES's verifier); the data then fails, and the words say it may
// be either.
TEST_F(HostMethodsTest, APasswordThatPassesTheCheckButNotTheDataMayBeWrong) {
  test::ZipBuilder zip;
  AddPassedByGuess(zip, "stored.txt", 0);    // decrypted by qv_methods: the CRC fails
  AddPassedByGuess(zip, "deflated.txt", 8);  // through our inflate: the stream fails
  zip.WriteTo("guess.zip");
  const test::RunResult run = RunQvtool({"extract", "-P", "guess", "-d", "out", "guess.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("qvtool: stored.txt: wrong password or damaged data (CRC mismatch)\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("qvtool: deflated.txt: wrong password or damaged data ("), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty("out"));
  const test::RunResult tested = RunQvtool({"test", "-P", "guess", "guess.zip"});
  EXPECT_EQ(tested.exit_status, 1);
  EXPECT_NE(tested.out.find("    testing: stored.txt             wrong password or damaged data (CRC mismatch)\n"),
            std::string::npos)
      << tested.out;
}

// A stream that needs more than its packed size, in a whole archive, is
// damaged data; only an archive file that ends inside the member's packed
// data is said to end there.
TEST_F(HostMethodsTest, AStreamLongerThanItsDataIsDamageNotACutArchive) {
  Bytes half = test::ZlibDeflate(text_);
  half.resize(half.size() / 2);
  // A stored deflate block that claims 1000 bytes and holds 10.
  Bytes short_block = {0x01, 0xE8, 0x03, 0x17, 0xFC};
  short_block.insert(short_block.end(), 10, 'z');
  test::ZipBuilder zip;
  zip.AddPacked("half.txt", 8, half, text_);
  zip.AddPacked("block.txt", 8, short_block, Bytes(1000, 'z'));
  zip.WriteTo("streams.zip");
  const test::RunResult run = RunQvtool({"test", "streams.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.find("archive ends"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("    testing: half.txt               the compressed data is damaged"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    testing: block.txt              the compressed data is damaged (its stream ends early: "
                         "it needs more than the member's packed size)\n"),
            std::string::npos)
      << run.out;

  // The file cut after its directory was read: now it does end there.
  test::ZipBuilder whole;
  whole.Add("stored.bin", binary_);
  whole.AddDeflated("deflated.txt", text_);
  for (std::size_t i = 0; i < 2; ++i) {
    whole.WriteTo("whole.zip");
    auto opened = platform::File::OpenRead("whole.zip");
    ASSERT_TRUE(opened.ok());
    const host_zip::Archive archive = host_zip::ReadArchive(opened.value);  // holds the member's texts
    const host_zip::Member& m = archive.members.at(i);
    SCOPED_TRACE(m.stored_name());
    fs::resize_file("whole.zip", m.data_offset + m.compressed_size / 2);
    class Nowhere final : public host_zip::OutputSink {
      bool Write(std::span<const std::uint8_t>) override { return true; }
    } nowhere;
    const host_zip::DecodeResult decoded = host_zip::DecodeMember(m, opened.value, nowhere, {});
    EXPECT_EQ(decoded.status, host_zip::DecodeStatus::kArchiveCut);
    EXPECT_EQ(host_zip::DecodeStatusWords(decoded), "the archive ends inside the member's data");
  }
}

// The library's methods give qvtool's dispatch typed results: a size lie,
// a short output, damage with the decoder's words, a method it lacks, and a
// refused write with the sink's errno, each in qvtool's words.
TEST_F(HostMethodsTest, TheLibraryMethodsResultsAreTypedAndWorded) {
  class Refusing final : public host_zip::OutputSink {
   public:
    explicit Refusing(bool refuse) : refuse_(refuse) {}
    bool Write(std::span<const std::uint8_t>) override {
      if (refuse_) error_number = ENOSPC;
      return !refuse_;
    }

   private:
    bool refuse_;
  };
  const Bytes frame = ZstdFrame(text_);
  struct Case {
    const char* name;
    std::uint16_t method;
    Bytes packed;
    std::optional<std::uint32_t> declared_size;
    bool sink_refuses;
    host_zip::DecodeStatus status;
    const char* words;
  };
  const Case cases[] = {
      {"more.zst", 93, frame, 100, false, host_zip::DecodeStatus::kTooMuchData,
       "the data gives more bytes than its stated size (a size lie or a bomb)"},
      {"fewer.zst", 93, frame, static_cast<std::uint32_t>(text_.size() + 1), false,
       host_zip::DecodeStatus::kTooLittleData, "the data gives fewer bytes than its stated size"},
      {"garbage.zst", 93, test::ToBytes("not a frame at all"), {}, false, host_zip::DecodeStatus::kDamaged,
       "the compressed data is damaged (Zstandard: "},
      {"unknown.bin", 77, test::ToBytes("xx"), {}, false, host_zip::DecodeStatus::kUnsupportedMethod,
       "unsupported: compression method 77"},
      {"full.zst", 93, frame, {}, true, host_zip::DecodeStatus::kWriteFailed, "cannot write the file: disk full"},
  };
  test::ZipBuilder zip;
  for (const Case& c : cases) {
    test::ZipMember& m = zip.AddPacked(c.name, c.method, c.packed, text_);
    if (c.declared_size) m.central_size = m.local_size = *c.declared_size;
  }
  zip.WriteTo("typed.zip");
  auto opened = platform::File::OpenRead("typed.zip");
  ASSERT_TRUE(opened.ok());
  const host_zip::Archive archive = host_zip::ReadArchive(opened.value);
  ASSERT_EQ(archive.members.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Refusing sink(c.sink_refuses);
    const host_zip::DecodeResult decoded = host_zip::DecodeMember(archive.members[i], opened.value, sink, {});
    EXPECT_EQ(decoded.status, c.status);
    const std::string words = host_zip::DecodeStatusWords(decoded);
    if (c.status == host_zip::DecodeStatus::kDamaged) {
      EXPECT_TRUE(words.starts_with(c.words)) << words;  // libzstd's own words follow
    } else {
      EXPECT_EQ(words, c.words);
    }
  }
}

TEST_F(HostMethodsTest, StrongEncryptionIsNamedAndRefused) {
  test::ZipBuilder zip;
  zip.AddPacked("strong.txt", 8, Bytes(40, 1), test::ToBytes("secret")).flags = 0x41;
  zip.Add("plain.txt", "plain");
  zip.WriteTo("refused.zip");
  const test::RunResult run = RunQvtool({"extract", "-P", "x", "-d", "out", "refused.zip"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("strong.txt: unsupported: PKWARE strong encryption"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadFileBytes("out/plain.txt"), test::ToBytes("plain"));
  EXPECT_FALSE(fs::exists("out/strong.txt"));
}

// An archive cut at several places: the whole members come out (CRC
// checked), the one the cut went through is named as lost, exit 1, for
// extract, test and list alike.
TEST_F(HostMethodsTest, CutArchivesGiveTheirWholeMembersAndNameTheLostOne) {
  test::ZipBuilder zip;
  zip.Add("first.txt", "the first member");
  zip.AddDeflated("second.txt", text_);
  zip.Add("third.txt", "the third member");
  const Bytes whole = zip.Build();
  const std::size_t second_data = 30 + 9 + 16 + 30 + 10;  // inside the second member's header start
  struct Cut {
    std::size_t at;
    std::vector<std::string> kept;
    const char* lost;  // nullptr: none is named
  };
  const std::size_t third_end = whole.size() - 3 * 46 - 9 - 10 - 9 - 22;  // where the directory starts
  const Cut cuts[] = {
      {second_data + 100, {"first.txt"}, "second.txt"},
      {third_end - 5, {"first.txt", "second.txt"}, "third.txt"},
      {third_end + 30, {"first.txt", "second.txt", "third.txt"}, nullptr},  // inside the directory
      {whole.size() - 10, {"first.txt", "second.txt", "third.txt"}, nullptr},  // inside the end record
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut.at) + " of " + std::to_string(whole.size()));
    test::WriteFileBytes("cut.zip", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.at)));
    fs::remove_all("out");
    const test::RunResult run = RunQvtool({"extract", "-d", "out", "cut.zip"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("read from their local headers"), std::string::npos) << run.err;
    for (const std::string& name : cut.kept) EXPECT_TRUE(fs::exists("out/" + name)) << name << run.err;
    if (cut.lost) {
      EXPECT_NE(run.err.find(std::string(cut.lost) + ": lost: the archive ends inside it"), std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(std::string("out/") + cut.lost));
    }
    if (fs::exists("out/second.txt")) {
      EXPECT_EQ(test::ReadFileBytes("out/second.txt"), text_);
    }

    const test::RunResult tested = RunQvtool({"test", "cut.zip"});
    EXPECT_EQ(tested.exit_status, 1);
    EXPECT_NE(tested.out.find("    testing: first.txt              OK"), std::string::npos) << tested.out;
    EXPECT_NE(tested.out.find("At least one error was detected"), std::string::npos) << tested.out;
    EXPECT_EQ(RunQvtool({"list", "cut.zip"}).exit_status, 1);
  }
}

TEST_F(HostMethodsTest, PipeWritesOnlyDataAndTestReportsDamage) {
  test::ZipBuilder zip;
  zip.Add("a.txt", "alpha\n");
  zip.Add("bad.txt", "damaged data").crc = 0x12345678;
  zip.AddDirectory("dir/");
  zip.Add("dir/b.txt", "beta\n");
  zip.WriteTo("mixed.zip");
  const auto before = std::distance(fs::directory_iterator("."), fs::directory_iterator());

  const test::RunResult piped = RunQvtool({"extract", "-p", "mixed.zip", "a.txt", "dir/*"});
  EXPECT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_EQ(piped.out, "alpha\nbeta\n");
  EXPECT_EQ(piped.err, "");
  const test::RunResult bad = RunQvtool({"extract", "-p", "mixed.zip"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(bad.err.find("qvtool: bad.txt: CRC mismatch"), std::string::npos) << bad.err;
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), before);  // nothing on disk

  const test::RunResult tested = RunQvtool({"test", "mixed.zip"});
  EXPECT_EQ(tested.exit_status, 1);
  EXPECT_EQ(tested.out,
            "Archive:  mixed.zip\n"
            "    testing: a.txt                  OK\n"
            "    testing: bad.txt                CRC mismatch: the extracted data is damaged\n"
            "    testing: dir/                   OK\n"
            "    testing: dir/b.txt              OK\n"
            "At least one error was detected in mixed.zip.\n");
  const test::RunResult good = RunQvtool({"test", "-q", "mixed.zip", "-x", "bad.txt"});
  EXPECT_EQ(good.exit_status, 0);
  EXPECT_EQ(good.out, "No errors detected in compressed data of mixed.zip.\n");
}

TEST_F(HostMethodsTest, VerboseListShowsCrcAttributesEncryptionAndComments) {
  test::ZipBuilder zip;
  test::ZipMember& unix_file = zip.Add("tool.sh", "#!/bin/sh\n");
  unix_file.host_system = 3;
  unix_file.external_attributes = 0100755u << 16;
  unix_file.central_comment = "the build script by Ödön";  // UTF-8 from a Unix host, no flag
  zip.Add("readme.txt", "read me").external_attributes = 0x21;
  zip.comment = "QuEnVoRa\r\nfirst issue";
  zip.WriteTo("v.zip");
  const test::RunResult run = RunQvtool({"list", "-v", "v.zip"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("CRC-32   Attributes Encrypted Name"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" -rwxr-xr-x -         tool.sh\n    the build script by Ödön\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" -r--a      -         readme.txt\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Archive comment:\nQuEnVoRa\nfirst issue\n"), std::string::npos) << run.out;
}

// qvtool run with a pseudo-terminal as its controlling terminal.
class TerminalRun {
 public:
  explicit TerminalRun(const std::vector<std::string>& args) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<std::string> all = {QVTOOL_PATH};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(QVTOOL_PATH, argv.data());
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // Reads what the terminal shows until `text` is in it (or 10 s pass).
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 50 && shown_.find(text) == std::string::npos; ++i) Drain(200);
    return shown_.find(text) != std::string::npos;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Waits for the end; the wait status.
  int End() {
    // Up to 10 s; the terminal may hang up (and Drain return at once)
    // a moment before the program can be waited for.
    int status = -1;
    for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      Drain(10);
      usleep(10000);
    }
    ended_ = true;
    Drain(0);
    return status;
  }
  const std::string& shown() const { return shown_; }
  int master() const { return master_; }

 private:
  void Drain(int timeout_ms) {
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string shown_;
};

TEST_F(HostMethodsTest, PasswordIsAskedOnceOnTheTerminalWithoutEcho) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "zip is not installed";
  ASSERT_EQ(Sh("zip -q -P s3cret two.zip text.txt binary.bin").exit_status, 0);
  TerminalRun run({"extract", "-T", "8", "-d", "out", "two.zip"});  // asked once, also with workers
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Password: ")) << run.shown();
  run.Type("s3cret\n");
  const int status = run.End();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.shown();
  EXPECT_EQ(run.shown().find("Password: "), run.shown().rfind("Password: ")) << run.shown();
  EXPECT_EQ(run.shown().find("s3cret"), std::string::npos) << run.shown();
  EXPECT_EQ(test::ReadFileBytes("out/text.txt"), text_);
  EXPECT_EQ(test::ReadFileBytes("out/binary.bin"), binary_);
}

TEST_F(HostMethodsTest, CtrlCAtThePasswordPromptGivesTheTerminalBack) {
  if (test::ZipPath().empty()) GTEST_SKIP() << "zip is not installed";
  ASSERT_EQ(Sh("zip -q -P s3cret two.zip text.txt").exit_status, 0);
  TerminalRun run({"test", "two.zip"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Password: ")) << run.shown();
  termios during{};
  ASSERT_EQ(tcgetattr(run.master(), &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u);
  run.Type("\x03");
  const int status = run.End();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << run.shown();
  termios after{};
  ASSERT_EQ(tcgetattr(run.master(), &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
}

}  // namespace
}  // namespace qv::tools
