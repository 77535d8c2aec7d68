// qvtool export --format reader over a small stand-in for the folder make
// web builds: the page's files copied, the issue beside them, and the one
// file with every script inline and the WebAssembly and the issue in base64
// (decoded here by coreutils' base64, which shares no code with ours); the
// refusals. The real page in a browser is tests/web/reader_export_test.mjs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) { test::WriteFileBytes(path, {text.begin(), text.end()}); }

// The folder's files; the two "WebAssembly" files are one and two bytes
// short of a whole base64 group, so both paddings are written.
std::map<std::string, std::string> ReaderFiles() {
  return {
      {"index.html", "<!DOCTYPE html>\n<body><canvas id=\"canvas\"></canvas>\n<script src=\"reader.js\"></script>\n</body>\n"},
      {"reader.js", "startReader(window.QuenvoraInline);\n"},
      {"kernel.js", "var QuenvoraKernel = 1;\n"},
      {"kernel.wasm", std::string("\0asm\x01\xff\x80", 7)},
      {"qvtext.js", "var QuenvoraText = 2;\n"},
      {"qvtext.wasm", std::string("\0asm\x01\xfe\x7f\x10", 8)},
  };
}

void MakeReaders(const fs::path& dir, const std::map<std::string, std::string>& files) {
  fs::create_directories(dir);
  for (const auto& [name, text] : files) WriteText(dir / name, text);
}

// The base64 text after `key: "` in the page, decoded by base64(1).
std::string InlineBytes(const std::string& page, const std::string& key) {
  const std::string opening = key + ": \"";
  const std::size_t from = page.find(opening);
  if (from == std::string::npos) return "(no " + key + ")";
  const std::size_t start = from + opening.size();
  WriteText("encoded", page.substr(start, page.find('"', start) - start));
  const auto decoded = test::Run("/bin/sh", {"-c", "base64 -d encoded > decoded"});
  if (decoded.exit_status != 0) return "(not base64: " + decoded.err + ")";
  return test::ReadFileText("decoded");
}

TEST(ExportReader, TheFolderHoldsThePageAndTheIssueAndTheOneFileHoldsThemAll) {
  const test::ScratchDir scratch;
  MakeReaders("readers", ReaderFiles());
  const auto run =
      test::RunQvtool({"export", "--format", "reader", "--readers", "readers", QV_SAMPLE_DATA_FILE, "out"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  for (const auto& [name, text] : ReaderFiles()) EXPECT_EQ(test::ReadFileText("out/" + name), text) << name;
  const std::string issue = test::ReadFileText(QV_SAMPLE_DATA_FILE);
  EXPECT_EQ(test::ReadFileText("out/quenvora.dat"), issue);

  const std::string page = test::ReadFileText("out/quenvora.html");
  EXPECT_EQ(page.find("src="), std::string::npos) << "the one file loads nothing";
  EXPECT_EQ(InlineBytes(page, "issue"), issue);
  EXPECT_EQ(InlineBytes(page, "kernel"), ReaderFiles()["kernel.wasm"]);
  EXPECT_EQ(InlineBytes(page, "text"), ReaderFiles()["qvtext.wasm"]);
  // The scripts in the order they need each other: the data and both
  // readers' factories before the page's script, where its tag stood.
  const std::size_t kernel = page.find("<script>var QuenvoraKernel = 1;\n</script>");
  const std::size_t text = page.find("<script>var QuenvoraText = 2;\n</script>");
  const std::size_t reader = page.find("<script>startReader(window.QuenvoraInline);\n</script>");
  ASSERT_NE(reader, std::string::npos);
  EXPECT_LT(page.find("window.QuenvoraInline = {"), kernel);
  EXPECT_LT(kernel, text);
  EXPECT_LT(text, reader);
  EXPECT_LT(page.find("<canvas"), page.find("<script>"));
}

TEST(ExportReader, RefusesWhatWouldMakeABrokenPageOrDestroyAnInput) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;  // after "export"; readers/ holds `files`
    int exit_status;
    const char* says;
  };
  std::map<std::string, std::string> without_wasm = ReaderFiles();
  without_wasm.erase("qvtext.wasm");
  std::map<std::string, std::string> closing_script = ReaderFiles();
  closing_script["kernel.js"] = "var end = '</SCRIPT>';\n";
  std::map<std::string, std::string> other_page = ReaderFiles();
  other_page["index.html"] = "<script src=\"other.js\"></script>\n";
  const Case cases[] = {
      {"no --readers", ReaderFiles(), {"--format", "reader", QV_SAMPLE_DATA_FILE, "out"}, 2, "needs --readers"},
      {"--readers for another format", ReaderFiles(), {"--readers", "readers", QV_SAMPLE_DATA_FILE, "out"}, 2,
       "--readers is for --format reader"},
      {"a file missing", without_wasm, {"--format", "reader", "--readers", "readers", QV_SAMPLE_DATA_FILE, "out"}, 1,
       "qvtext.wasm is missing"},
      {"a script ending the element", closing_script,
       {"--format", "reader", "--readers", "readers", QV_SAMPLE_DATA_FILE, "out"}, 1, "kernel.js: it holds </script"},
      {"another page", other_page, {"--format", "reader", "--readers", "readers", QV_SAMPLE_DATA_FILE, "out"}, 1,
       "does not load reader.js"},
      {"OUT is the readers' folder", ReaderFiles(),
       {"--format", "reader", "--readers", "readers", QV_SAMPLE_DATA_FILE, "./readers/"}, 1,
       "is the same file as the input readers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ScratchDir scratch;
    MakeReaders("readers", c.files);
    std::vector<std::string> args{"export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = test::RunQvtool(args, scratch.path());
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists("out/quenvora.html"));
    for (const auto& [name, text] : c.files) EXPECT_EQ(test::ReadFileText("readers/" + name), text) << name;
  }
}

}  // namespace
}  // namespace qv::tools
