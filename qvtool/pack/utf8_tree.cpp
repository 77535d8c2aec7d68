// Copying an issue folder with its UTF-8 text sources converted.
#include "qvtool/pack/utf8_tree.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "qvtool/shared/input_identity.h"
#include "qvtool/shared/tool_error.h"
#include "qvtool/pack/text_sources.h"
#include "qvtool/pack/utf8_source.h"
#include "qvtool/pack/whole_file.h"

namespace qv::tools {

namespace fs = std::filesystem;

// Lists the folder completely before writing anything, then goes over that list three times. The
// first pass converts the scripts in memory and collects the article names from them, so the
// second can choose for each file between bytes already converted, converting now and a plain
// copy, whatever order the files were listed in. The third restores the folders' times. If any
// step throws, no Cp437Copy exists and folder_ is destroyed.
Cp437Copy::Cp437Copy(const fs::path& dir, const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw ToolError(dir.string() + " is not a folder");
  struct Item {
    fs::path source;
    std::string name;  // relative, '/' between folders
    bool is_directory;
  };
  std::vector<Item> items;
  for (fs::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
    if (ec) throw ToolError("cannot read the folder " + dir.string() + ": " + ec.message());
    // Links are not followed here, so a link to a folder is no directory, and the next test drops
    // it as no regular file either. A link to a regular file stays and is copied as that file's
    // contents.
    const bool is_directory = fs::is_directory(it->symlink_status(ec));
    if (!is_directory && !fs::is_regular_file(it->status(ec))) continue;  // pack leaves these out and says so
    if (!is_directory) InputIdentity(it->path()).RefuseAsOutput(out);
    items.push_back({it->path(), it->path().lexically_relative(dir).generic_string(), is_directory});
  }
  // On an error the iterator becomes the end iterator and the loop just stops; without this check
  // a partly read folder would pass for a whole one.
  if (ec) throw ToolError("cannot read the folder " + dir.string() + ": " + ec.message());

  // The scripts first: they name the articles.
  TextSources sources;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> converted;
  for (const Item& item : items) {
    if (item.is_directory || !TextSources::IsScript(item.name)) continue;
    std::vector<std::uint8_t> bytes = Utf8SourceToCp437(ReadWholeFile(item.source), item.name);
    sources.AddArticlesOf(item.name, bytes);
    converted.emplace_back(item.name, std::move(bytes));
  }

  for (const Item& item : items) {
    const fs::path target = path() / item.name;
    if (item.is_directory) {
      // The listing gives a folder before its contents, so the folder is there when copy_file
      // needs it.
      fs::create_directories(target, ec);
      if (ec) throw ToolError("cannot make " + target.string() + ": " + ec.message());
      continue;
    }
    const auto done = std::find_if(converted.begin(), converted.end(), [&](const auto& c) { return c.first == item.name; });
    if (done != converted.end()) {
      WriteWholeFile(target, done->second);
    } else if (sources.Contains(item.name)) {
      WriteWholeFile(target, Utf8SourceToCp437(ReadWholeFile(item.source), item.name));
    } else {
      fs::copy_file(item.source, target, fs::copy_options::overwrite_existing, ec);
      if (ec) throw ToolError("cannot copy " + item.source.string() + ": " + ec.message());
    }
    fs::permissions(target, fs::status(item.source).permissions(), ec);
    // This has to follow the writing, which gives the target a new time.
    fs::last_write_time(target, fs::last_write_time(item.source));
  }
  // Folders last, deepest first, as writing into a folder changes its time.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->is_directory) fs::last_write_time(path() / it->name, fs::last_write_time(it->source));
  }
}

}  // namespace qv::tools
