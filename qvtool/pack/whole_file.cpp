// Reading and writing whole files.
#include "qvtool/pack/whole_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "qvtool/shared/tool_error.h"

namespace qv::tools {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw ToolError("cannot open " + path.string());
  // In one read as large as the file is now (a file that cannot tell its
  // size, such as a pipe, a character at a time), then whatever it grew by.
  std::string text;
  if (const std::streamoff size = in.tellg(); size > 0) {
    text.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  in.clear(in.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError("cannot read " + path.string());
  return text;
}

void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) throw ToolError("cannot make the folder " + path.parent_path().string() + ": " + ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw ToolError("cannot write " + path.string());
}

}  // namespace qv::tools
