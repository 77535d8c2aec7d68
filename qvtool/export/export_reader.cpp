// The readers' page: the folder `make web` builds (the page, both readers
// compiled to WebAssembly) with the issue's file beside it, served by any
// static web server, and quenvora.html, the same page in one file that
// opens from file://: its scripts inline, the WebAssembly and the issue in
// base64 for the page's script to hand to the reader.
#include <array>
#include <string>
#include <string_view>

#include "qvtool/export/export_folder.h"
#include "qvtool/export/export_formats.h"
#include "qvtool/pack/whole_file.h"
#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

namespace {

constexpr std::array<std::string_view, 6> kReaderFiles = {"index.html", "reader.js",   "kernel.js",
                                                          "kernel.wasm", "qvtext.js", "qvtext.wasm"};
// Where the page loads its script; the one file puts the scripts there.
constexpr std::string_view kScriptTag = "<script src=\"reader.js\"></script>";

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8 |
                           unsigned(std::uint8_t(bytes[i + 2]));
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(group >> shift) & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    unsigned group = unsigned(std::uint8_t(bytes[i])) << 16;
    if (left == 2) group |= unsigned(std::uint8_t(bytes[i + 1])) << 8;
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left == 2 ? kDigits[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool HasScriptEnd(std::string_view script) {
  for (std::size_t at = script.find("</"); at != std::string_view::npos; at = script.find("</", at + 2)) {
    std::string word(script.substr(at + 2, 6));
    for (char& c : word) c = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (word == "script") return true;
  }
  return false;
}

// A script of the page as an inline element; refused where its text would
// end the element early.
std::string InlineScript(const ReaderPage& page, std::string_view name) {
  const std::string& text = page.files.at(std::string(name));
  if (HasScriptEnd(text)) throw ToolError("cannot inline " + std::string(name) + ": it holds </script");
  return "<script>" + text + "</script>\n";
}

std::string OneFilePage(const ReaderPage& page) {
  std::string html = page.files.at("index.html");
  const std::size_t tag = html.find(kScriptTag);
  std::string scripts = "<script>window.QuenvoraInline = {issue: \"" + Base64(page.issue) + "\", kernel: \"" +
                        Base64(page.files.at("kernel.wasm")) + "\", text: \"" + Base64(page.files.at("qvtext.wasm")) +
                        "\"};</script>\n";
  scripts += InlineScript(page, "kernel.js") + InlineScript(page, "qvtext.js") + InlineScript(page, "reader.js");
  html.replace(tag, kScriptTag.size(), scripts);
  return html;
}

}  // namespace

ReaderPage LoadReaderPage(const std::filesystem::path& readers, const std::filesystem::path& issue,
                          const std::filesystem::path& out) {
  InputIdentity(readers).RefuseAsOutput(out);
  ReaderPage page;
  for (std::string_view name : kReaderFiles) {
    const std::filesystem::path path = readers / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
      throw ToolError(path.string() + " is missing: --readers names the folder make web builds (build/web/site)");
    page.files[std::string(name)] = ReadWholeFile(path);
  }
  if (page.files.at("index.html").find(kScriptTag) == std::string::npos)
    throw ToolError((readers / "index.html").string() + " does not load reader.js: not the page make web builds");
  page.issue = ReadWholeFile(issue);
  return page;
}

void WriteReaderPage(const ReaderPage& page, ExportFolder& dir) {
  const auto bytes = [](const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  for (std::string_view name : kReaderFiles) dir.WriteLasting(std::string(name), bytes(page.files.at(std::string(name))));
  dir.WriteLasting("quenvora.dat", bytes(page.issue));
  dir.Write("quenvora.html", OneFilePage(page));
}

}  // namespace qv::tools
