// qvtool export of the sample issue, three ways: the web site opened in
// headless chromium (titles, links, an article's lines and box drawing as
// text, the magazine's font loaded, 80 columns fitting the block, every
// page fitting a phone's width; no script
// of a hostile issue's running over file:// or HTTP; axe-core's rules of
// access met), the sections, picture pages and reading order, the e-book checked by
// epubcheck and laid out on A5 paper by calibre, the text files against the
// pager's lines.
// Each real tool's check is skipped, saying so, where the tool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "export_checks.h"
#include "issue_members.h"
#include "common/contents_table.h"
#include "platform/cp437.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sha256.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/export/export_model.h"
#include "qvtool/export/reflowed_lines.h"
#include "qvtool/issue/issue_archive.h"
#include "qvtool/issue/issue_contents.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

using test::ExpectEpubcheckPasses;
using test::Which;

// What the sample issue holds, as the graphical reader reads it.
struct Sample {
  IssueArchive issue{QV_SAMPLE_DATA_FILE};
  ExportModel model = BuildExportModel(issue, QV_SAMPLE_DATA_FILE);
};

TEST(ExportText, EveryArticleIsItsPagerLinesInUtf8AndTheIndexHasEveryTitle) {
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", "--format", "text", QV_SAMPLE_DATA_FILE, "text"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Sample sample;
  const std::string index = test::ReadFileText("text/index.txt");
  int articles = 0;
  for (const ExportItem& item : sample.model.items) {
    SCOPED_TRACE(item.title);
    EXPECT_NE(index.find(item.title), std::string::npos);
    if (item.kind != common::EntryKind::Article) continue;
    ++articles;
    std::string expected;
    for (const std::string& line : item.article->lines) expected += platform::Cp437ToUtf8(line) + "\n";
    EXPECT_EQ(test::ReadFileText("text/" + item.stem + ".txt"), expected);
  }
  EXPECT_EQ(articles, 8);
}

// An article the reader shows cut, joined or short: the text is what the
// reader shows, and each loss is named on standard error at the entry's
// line of script.ss (a line above the entries shifts them) and the
// article's line; a damaged member says so rather than that it is absent.
TEST(ExportText, WhatTheReaderLeavesOutOrJoinsIsNamedByScriptLineAndArticleLine) {
  const test::ScratchDir scratch;
  std::map<std::string, test::Bytes> members = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  const std::string wide(300, 'x');
  members["cikk01.txt"] = test::ToBytes("egy\r\n" + wide + "\r\nk\net\r\nmarad\x82k");
  test::Bytes& script = members["script.ss"];
  const std::string above = "Tartalom\r\n";
  script.insert(script.begin(), above.begin(), above.end());
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : members) {
    test::ZipMember& member = zip.Add(name, bytes);
    if (name == "cikk02.txt") member.crc = 0x12345678;
  }
  zip.WriteTo("lost.zip");
  const auto run = test::RunQvtool({"export", "--format", "text", "lost.zip", "text"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(test::ReadFileText("text/002-cikk01.txt"), "egy\n" + wide.substr(0, 255) + "\nk◙et\n");
  EXPECT_EQ(run.err,
            "qvtool: script.ss:3: cikk01.txt:2: the line is longer than 255 characters; the reader shows the first 255 "
            "characters of it (exported as the reader shows it)\n"
            "qvtool: script.ss:3: cikk01.txt:3: the line holds line ends of LF alone; the reader takes an LF alone for "
            "a character: it joins the lines around it into one and draws the glyph of byte 10 (◙) in its place "
            "(exported as the reader shows it)\n"
            "qvtool: script.ss:3: cikk01.txt:4: the last line has no line end (CR LF); the reader does not show it "
            "(exported as the reader shows it)\n"
            "qvtool: script.ss:5: the member cikk02.txt cannot be extracted: CRC mismatch: the extracted data is "
            "damaged (-1)\n");
}

// Every href and src of a page that is not a web address names a file of
// the site, and its #fragment an id in that file.
void ExpectLocalLinksResolve(const fs::path& site, const fs::path& page) {
  const std::string html = test::ReadFileText(page);
  const std::regex link(R"re((?:href|src)="([^"]*)")re");
  int links = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    SCOPED_TRACE(page.filename().string() + " -> " + target);
    ASSERT_EQ(target.find("://"), std::string::npos);
    const std::size_t hash = target.find('#');
    const fs::path file = hash == 0 ? page : site / target.substr(0, hash);
    ASSERT_TRUE(fs::is_regular_file(file));
    if (hash != std::string::npos) {
      EXPECT_NE(test::ReadFileText(file).find("id=\"" + target.substr(hash + 1) + "\""), std::string::npos);
    }
    ++links;
  }
  EXPECT_GT(links, 0);
}

TEST(ExportWeb, EveryLocalLinkOfEveryPageResolves) {
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  int pages = 0;
  for (const auto& entry : fs::directory_iterator("site")) {
    if (entry.path().extension() != ".html") continue;
    ExpectLocalLinksResolve(fs::absolute("site"), fs::absolute(entry.path()));
    ++pages;
  }
  EXPECT_EQ(pages, 12);  // the index, eight articles, two pictures and the closing page
}

// The href of the page's first link marked `rel`, or "" when it has none.
std::string RelLink(const std::string& html, const std::string& rel) {
  const std::string mark = "rel=\"" + rel + "\" href=\"";
  const std::size_t at = html.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t start = at + mark.size();
  return html.substr(start, html.find('"', start) - start);
}

// The bytes of the file that the first `attribute`="..." after `after` names, below `site`.
test::Bytes LinkedBytes(const fs::path& site, const std::string& html, const std::string& after,
                        const std::string& attribute) {
  const std::size_t from = html.find(after);
  if (from == std::string::npos) return {};
  const std::size_t start = html.find(attribute + "=\"", from) + attribute.size() + 2;
  const fs::path file = site / html.substr(start, html.find('"', start) - start);
  return fs::is_regular_file(file) ? test::ReadFileBytes(file) : test::Bytes{};
}

TEST(ExportWeb, SectionsHeadListsAndEveryPicturePageAndTheEndFollowInReadingOrder) {
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Sample sample;
  const auto members = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  const std::string index = test::ReadFileText("site/index.html");

  // The cover leads to the contents; each section is a heading over the list of its entries.
  EXPECT_NE(index.find("<header><a href=\"#tartalom\"><img src=\"media/cover.jpg\""), std::string::npos);
  EXPECT_NE(index.find("<h1 id=\"tartalom\">"), std::string::npos);
  int sections = 0;
  for (const ExportItem& item : sample.model.items) {
    if (item.kind != common::EntryKind::Section) continue;
    ++sections;
    EXPECT_NE(index.find("<h2 class=\"section text\">" + item.title + "</h2>\n<ul class=\"contents\">\n<li "),
              std::string::npos) << item.title;
  }
  EXPECT_EQ(sections, 4);

  // From the first article, "next" walks every article and picture in
  // script order and ends on the closing page; "prev" walks back.
  std::vector<std::string> expected;
  for (const ExportItem& item : sample.model.items) {
    if (item.kind == common::EntryKind::Article || item.kind == common::EntryKind::Picture) {
      expected.push_back(item.stem + ".html");
    }
  }
  expected.push_back("vege.html");
  std::vector<std::string> walked = {expected.front()};
  EXPECT_EQ(RelLink(test::ReadFileText("site/" + expected.front()), "prev"), "");
  while (walked.size() <= expected.size()) {
    const std::string page = test::ReadFileText("site/" + walked.back());
    EXPECT_NE(page.find("<a href=\"index.html#tartalom\">Tartalom</a>"), std::string::npos) << walked.back();
    const std::string next = RelLink(page, "next");
    if (next.empty()) break;
    EXPECT_EQ(RelLink(test::ReadFileText("site/" + next), "prev"), walked.back());
    walked.push_back(next);
  }
  EXPECT_EQ(walked, expected);

  // A picture's page shows it with its title as its text, the closing page end.jpg.
  const std::string picture = test::ReadFileText("site/013-kep1.html");
  EXPECT_NE(picture.find("<h1 class=\"text\">Kép: Kristálybarlang"), std::string::npos);
  EXPECT_NE(picture.find("width=\"640\" height=\"480\" alt=\"Kép: Kristálybarlang\"/>\n<figcaption>640×480 JPEG"),
            std::string::npos) << picture;
  EXPECT_EQ(LinkedBytes("site", picture, "<figure", "src"), members.at("kep1.jpg"));
  EXPECT_EQ(LinkedBytes("site", test::ReadFileText("site/vege.html"), "<main>", "src"), members.at("end.jpg"));
  // load.jpg stands behind every page, as the reader draws its pages over it.
  EXPECT_NE(test::ReadFileText("site/style.css").find("html { background: #101c3c url(\"media/background.jpg\")"),
            std::string::npos);
  EXPECT_EQ(test::ReadFileBytes("site/media/background.jpg"), members.at("load.jpg"));

  // The file entry with its name and size; the issue's own file, its size and digest.
  EXPECT_NE(index.find("<span class=\"about\">hasznos.txt, " + std::to_string(members.at("hasznos.txt").size()) +
                       " bájt</span>"),
            std::string::npos);
  const test::Bytes issue = test::ReadFileBytes(QV_SAMPLE_DATA_FILE);
  EXPECT_NE(index.find("download=\"quenvora.dat\" type=\"application/octet-stream\">quenvora.dat</a>, " +
                       std::to_string(issue.size()) + " bájt, SHA-256: <code>" + test::Sha256Hex(issue) + "</code>"),
            std::string::npos) << index;
  EXPECT_EQ(LinkedBytes("site", index, "class=\"original\"", "href"), issue);
}

// Without load.jpg and end.jpg the pages stand on the plain colour and the
// book ends with its last entry; both are named, as a missing cover is.
TEST(ExportWeb, AnIssueWithoutBackgroundOrClosingPictureSaysSoAndLinksNoEnd) {
  const test::ScratchDir scratch;
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers(QV_SAMPLE_DATA_FILE)) {
    if (name != "load.jpg" && name != "end.jpg") zip.Add(name, bytes);
  }
  zip.WriteTo("veg_nelkul.zip");
  const auto run = test::RunQvtool({"export", "veg_nelkul.zip", "site"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("no background: load.jpg is missing or does not decode"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no closing page: end.jpg is missing or does not decode"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("site/vege.html"));
  EXPECT_EQ(test::ReadFileText("site/style.css").find("url(\"media/"), std::string::npos);
  EXPECT_EQ(RelLink(test::ReadFileText("site/014-kep2.html"), "next"), "");
  for (const auto& entry : fs::directory_iterator("site")) {
    if (entry.path().extension() == ".html") ExpectLocalLinksResolve(fs::absolute("site"), fs::absolute(entry.path()));
  }
  const auto book = test::RunQvtool({"export", "--format", "epub", "veg_nelkul.zip", "book.epub"}, scratch.path());
  EXPECT_EQ(book.exit_status, 1);
  ExpectEpubcheckPasses("book.epub");
}

TEST(ExportWeb, AnArticleMissingFromTheIssueIsNamedAndLeftWithoutALink) {
  const test::ScratchDir scratch;
  test::ZipBuilder zip;
  for (const auto& [name, bytes] : test::IssueMembers(QV_SAMPLE_DATA_FILE)) {
    if (name != "cikk02.txt") zip.Add(name, bytes);
  }
  zip.WriteTo("hiany.zip");
  const auto run = test::RunQvtool({"export", "hiany.zip", "site"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("script.ss:4: the member cikk02.txt is not in the issue"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists("site/004-cikk02.html"));
  EXPECT_TRUE(fs::exists("site/005-cikk03.html"));
  const std::string index = test::ReadFileText("site/index.html");
  EXPECT_EQ(index.find("004-cikk02"), std::string::npos);
  EXPECT_NE(index.find("A demók rövid története"), std::string::npos);
  // the articles around it link past it
  EXPECT_NE(test::ReadFileText("site/002-cikk01.html").find("rel=\"next\" href=\"005-cikk03.html\""), std::string::npos);
  ExpectLocalLinksResolve(fs::absolute("site"), fs::absolute("site/index.html"));

  const auto unknown = test::RunQvtool({"export", "--format", "pdf", "hiany.zip", "out"}, scratch.path());
  EXPECT_EQ(unknown.exit_status, 2);
}

// Runs in the page after its fonts are ready; the findings go into the DOM
// that --dump-dom prints.
constexpr char kProbe[] = R"js(<script>
document.fonts.ready.then(() => {
  const face = [...document.fonts].find(f => f.family.replace(/"/g, '') === 'QuEnVoRa 8x16');
  const r = { loaded: !!face && face.status === 'loaded', check: document.fonts.check('16px "QuEnVoRa 8x16"') };
  const block = document.querySelector('pre.page');
  if (block) {
    block.append('\n' + 'M'.repeat(80));
    r.fits = block.scrollWidth <= block.clientWidth;
    r.family = getComputedStyle(block).fontFamily;
    block.lastChild.remove();
  }
  r.images = [...document.images].every(i => i.complete && i.naturalWidth > 0);
  r.missing_anchors = [...document.querySelectorAll('a[href^="#"]')].filter(
      a => !document.getElementById(a.getAttribute('href').slice(1))).length;
  r.links = [...document.querySelectorAll('a[href], img[src], link[href]')].map(e => e.href || e.src);
  const out = document.createElement('pre');
  out.id = 'probe';
  out.textContent = JSON.stringify(r) + '\n' + document.body.innerText;
  document.body.append(out);
});
</script>)js";

// The DOM chromium shows for `url` once its virtual time has run out (the
// page, its font and its frames loaded). `window` are further switches (a
// device scale, say).
test::RunResult DumpDom(const std::string& chromium, const std::string& url, const fs::path& profile,
                        const std::vector<std::string>& window = {}) {
  std::vector<std::string> switches = window;
  switches.insert(switches.end(), {"--dump-dom", url});
  return test::RunHeadlessChromium(chromium, profile, switches);
}

// A copy of the page beside it with `script` at the end of its body and
// its policy (no script) taken out, so that the script may run.
fs::path ProbedCopy(const fs::path& page, std::string_view script) {
  const fs::path probed = page.parent_path() / ("probe-" + page.filename().string());
  std::string html = test::ReadFileText(page);
  const std::size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
  if (policy != std::string::npos) html.erase(policy, html.find('\n', policy) + 1 - policy);
  html.insert(html.rfind("</body>"), script);
  test::WriteFileBytes(probed, test::ToBytes(html));
  return probed;
}

// The probe's findings on a copy of the page.
std::string RenderedProbe(const std::string& chromium, const fs::path& page) {
  const fs::path probed = ProbedCopy(page, kProbe);
  const auto run = DumpDom(chromium, "file://" + probed.string(), page.parent_path().parent_path() / "profile");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::size_t start = run.out.find("<pre id=\"probe\">");
  if (start == std::string::npos) {
    ADD_FAILURE() << "the probe did not run: " << run.out.substr(0, 2000);
    return "";
  }
  std::string text = run.out.substr(start + 16, run.out.find("</pre>", start) - start - 16);
  for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::string(entity).size(), c);
  }
  return text;
}

// Every link the browser resolved from the rendered page is a file of the site.
void ExpectRenderedLinksResolve(const std::string& probe) {
  const std::regex link(R"re("(file://[^"#]*)(#[^"]*)?")re");
  int links = 0;
  for (auto it = std::sregex_iterator(probe.begin(), probe.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string path = std::string((*it)[1]).substr(7);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    ++links;
  }
  EXPECT_GT(links, 1);
}

TEST(ExportWeb, ChromiumShowsTitlesLinesBoxDrawingAndTheMagazinesFont) {
  const std::string chromium = Which("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Sample sample;

  const std::string index = RenderedProbe(chromium, fs::absolute("site/index.html"));
  EXPECT_NE(index.find("\"loaded\":true"), std::string::npos) << index.substr(0, 200);
  EXPECT_NE(index.find("\"images\":true"), std::string::npos) << index.substr(0, 200);
  ExpectRenderedLinksResolve(index);
  for (const ExportItem& item : sample.model.items) EXPECT_NE(index.find(ShortTitle(item)), std::string::npos) << item.title;

  // The article with the tables: every line as text, box drawing among them.
  const auto boxed = std::find_if(sample.model.items.begin(), sample.model.items.end(), [](const ExportItem& item) {
    return item.article && std::any_of(item.article->lines.begin(), item.article->lines.end(),
                                       [](const std::string& line) { return line.find('\xDA') != std::string::npos; });
  });
  ASSERT_NE(boxed, sample.model.items.end());
  const std::string article = RenderedProbe(chromium, fs::absolute("site/" + boxed->stem + ".html"));
  EXPECT_NE(article.find("\"loaded\":true"), std::string::npos) << article.substr(0, 200);
  EXPECT_NE(article.find("\"check\":true"), std::string::npos);
  EXPECT_NE(article.find("\"fits\":true"), std::string::npos) << article.substr(0, 200);
  EXPECT_NE(article.find("\"missing_anchors\":0"), std::string::npos);
  ExpectRenderedLinksResolve(article);
  EXPECT_NE(article.find("┌"), std::string::npos);
  for (const std::string& line : boxed->article->lines) {
    EXPECT_NE(article.find(platform::Cp437ToUtf8(line)), std::string::npos) << platform::Cp437ToUtf8(line);
  }
  const int pages = ArticlePageCount(*boxed->article);
  EXPECT_NE(article.find("Oldal: " + std::to_string(pages) + "/" + std::to_string(pages)), std::string::npos);
}

// Runs axe-core over the page once its fonts are ready and puts what it
// found into the DOM that --dump-dom prints: the number of rules broken and
// of texts whose contrast it could not decide (over a picture, say), then
// each rule broken, its impact, and where.
constexpr char kAxeProbe[] = R"js(<script>
document.fonts.ready.then(() => axe.run(document)).then(results => {
  const out = document.createElement('pre');
  out.id = 'axe';
  const undecided = results.incomplete.filter(r => r.id === 'color-contrast').reduce((n, r) => n + r.nodes.length, 0);
  out.textContent = 'violations: ' + results.violations.length + ', contrast undecided: ' + undecided + '\n' +
      results.violations.map(v =>
      v.id + ' (' + v.impact + '): ' + v.nodes.map(n => n.target.join(' ') + ' ' + n.failureSummary).join(' | ')).join('\n');
  document.body.append(out);
}, failure => {
  const out = document.createElement('pre');
  out.id = 'axe';
  out.textContent = 'axe failed: ' + failure;
  document.body.append(out);
});
</script>)js";

// axe-core (installed by scripts/install-deps test) finds nothing wrong
// with the index, an article page, a picture page and the closing page:
// contrast (decided for every text), landmarks, the order of headings, the
// pictures' text.
TEST(ExportWeb, AxeCoreFindsNoViolationOnTheSitesPages) {
  const std::string chromium = Which("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
  if (!fs::exists(QV_AXE_CORE_PATH)) GTEST_SKIP() << QV_AXE_CORE_PATH << " is missing (scripts/install-deps test installs it)";
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string script = "<script src=\"file://" + std::string(QV_AXE_CORE_PATH) + "\"></script>" + kAxeProbe;
  const auto report_of = [&](const std::string& page) {
    const fs::path probed = ProbedCopy(fs::absolute("site") / page, script);
    const auto shown = DumpDom(chromium, "file://" + probed.string(), "profile", {"--window-size=1024,768"});
    EXPECT_EQ(shown.exit_status, 0) << shown.err;
    constexpr std::string_view kStart = "<pre id=\"axe\">";
    const std::size_t start = shown.out.find(kStart);
    if (start == std::string::npos) return "axe did not report: " + shown.out.substr(0, 500);
    return shown.out.substr(start + kStart.size(), shown.out.find("</pre>", start) - start - kStart.size());
  };
  for (const char* page : {"index.html", "005-cikk03.html", "013-kep1.html", "vege.html"}) {
    SCOPED_TRACE(page);
    const std::string report = report_of(page);
    EXPECT_TRUE(report.starts_with("violations: 0, contrast undecided: 0\n")) << report;
  }
  // axe does look: a picture without its text is found.
  std::string bare = test::ReadFileText("site/013-kep1.html");
  bare.erase(bare.find(" alt=\""), bare.find('"', bare.find(" alt=\"") + 6) + 1 - bare.find(" alt=\""));
  test::WriteFileBytes("site/bare.html", test::ToBytes(bare));
  EXPECT_NE(report_of("bare.html").find("image-alt (critical)"), std::string::npos) << report_of("bare.html");
}

// The smallest size an article's text shrinks to on a narrow screen: half
// the font's own, where each of its pixels is still a device pixel or more
// on a phone's screen (device scale 2 or 3).
constexpr double kReadableFontPx = 8;

// Runs in a page shown in a frame as wide as a phone; tells the page
// around it, one line of tab-separated fields: the page's name, its width,
// how wide its content is, that again with a line of 80 columns added to
// every article block, the number of blocks, the smallest font size of
// theirs, the largest of a block that scrolls then (0: none), and what it
// found wrong (an element or a picture reaching past
// the page's width, a line of a block not one line of whole cells).
constexpr char kPhoneProbe[] = R"js(<script>
document.fonts.ready.then(() => {
  const faults = [];
  const wide = document.documentElement.scrollWidth;
  for (const e of document.body.querySelectorAll('*')) {
    const box = e.getBoundingClientRect();
    if (box.left < -0.5 || box.right > innerWidth + 0.5) faults.push(e.localName + '.' + e.className + ' reaches ' + box.left + '..' + box.right);
  }
  for (const i of document.images) if (!i.complete || i.naturalWidth === 0) faults.push('picture not shown: ' + i.src);
  const blocks = [...document.querySelectorAll('pre.page')];
  let smallest = Infinity, scrolling = 0;
  blocks.forEach((block, k) => {
    const style = getComputedStyle(block);
    const size = parseFloat(style.fontSize), line = parseFloat(style.lineHeight);
    smallest = Math.min(smallest, size);
    if (style.whiteSpace !== 'pre') faults.push('block ' + k + ' wraps: ' + style.whiteSpace);
    if (line !== size) faults.push('block ' + k + ': lines of ' + line + 'px for a font of ' + size + 'px');
    const widthOf = (node, start, end) => {
      const range = document.createRange();
      range.setStart(node, start);
      range.setEnd(node, end);
      return [range.getClientRects().length, range.getBoundingClientRect().width];
    };
    const text = block.firstChild;
    const columns = document.createTextNode(String.fromCharCode(10) + 'M'.repeat(80));
    block.append(columns);
    const cell = widthOf(columns, 1, 81)[1] / 80;
    if (Math.abs(cell - size / 2) > 1 / 32) faults.push('block ' + k + ': cells ' + cell + 'px wide for a font of ' + size + 'px');
    let at = 0;
    text.data.split(String.fromCharCode(10)).forEach((chars, n) => {
      const [rects, width] = widthOf(text, at, at + chars.length);
      at += chars.length + 1;
      if (chars.length === 0) return;
      const cells = [...chars].length * cell;
      if (rects !== 1 || Math.abs(width - cells) > 0.1) faults.push('block ' + k + ' line ' + n + ': ' + rects + ' lines ' + width + 'px wide for ' + cells + 'px of cells');
    });
    if (block.scrollWidth > block.clientWidth) scrolling = Math.max(scrolling, size);
  });
  const path = decodeURIComponent(location.pathname);
  const name = path.slice(path.lastIndexOf('/site/') + 6).replace('probe-', '');
  parent.postMessage([name, innerWidth, wide, document.documentElement.scrollWidth, blocks.length,
                      blocks.length ? smallest : 0, scrolling, faults.join('; ')].join('\t'), '*');
});
</script>)js";

// Every page of the site at the width of a phone (a frame that wide, in
// chromium at device scale 1 and a phone's 3) fits the width: nothing
// reaches past it, not even a line of 80 columns, which an article's block
// shows whole, smaller (360 and 390 px), or at the readable size scrolling
// by itself (320 px).
TEST(ExportWeb, EveryPageFitsAPhonesWidthAndArticleLinesStayWhole) {
  const std::string chromium = Which("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", QV_SAMPLE_DATA_FILE, "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Sample sample;
  std::map<std::string, int> blocks;  // every page of the site: its article blocks
  for (const auto& entry : fs::recursive_directory_iterator("site")) {
    if (entry.path().extension() == ".html") blocks[fs::relative(entry.path(), "site").string()] = 0;
  }
  for (const ExportItem& item : sample.model.items) {
    if (item.article && HasPage(item)) blocks.at(item.stem + ".html") = ArticlePageCount(*item.article);
  }
  std::vector<std::string> frames;
  for (const auto& [page, count] : blocks) {
    const fs::path copy = ProbedCopy(fs::absolute("site") / page, kPhoneProbe);
    frames.push_back(fs::relative(copy, fs::current_path()).string());
  }
  for (const int width : {320, 360, 390}) {
    for (const char* scale : {"1", "3"}) {
      SCOPED_TRACE(std::to_string(width) + " px at device scale " + scale);
      std::string host = "<!DOCTYPE html><html><body><pre id=\"heard\"></pre><script>\n"
                         "addEventListener('message', e => { document.getElementById('heard').textContent += e.data + '\\n'; });\n</script>\n";
      for (const std::string& frame : frames) {
        host += "<iframe src=\"" + frame + "\" width=\"" + std::to_string(width) + "\" height=\"640\"></iframe>\n";
      }
      test::WriteFileBytes("phone.html", test::ToBytes(host + "</body></html>\n"));
      const auto shown = DumpDom(chromium, "file://" + fs::absolute("phone.html").string(), "profile",
                                 {"--hide-scrollbars", "--force-device-scale-factor=" + std::string(scale)});
      ASSERT_EQ(shown.exit_status, 0) << shown.err;
      const std::size_t heard = shown.out.find("<pre id=\"heard\">");
      ASSERT_NE(heard, std::string::npos) << shown.out.substr(0, 500);
      std::istringstream lines(shown.out.substr(heard + 16, shown.out.find("</pre>", heard) - heard - 16));
      std::set<std::string> reported;
      for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> field;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '\t');) field.push_back(f);
        ASSERT_GE(field.size(), 7u) << line;
        SCOPED_TRACE(field[0]);
        reported.insert(field[0]);
        EXPECT_EQ(std::stoi(field[1]), width);
        EXPECT_LE(std::stoi(field[2]), width);  // the page does not scroll sideways
        EXPECT_LE(std::stoi(field[3]), width);  // nor with 80 columns in its blocks
        EXPECT_EQ(std::stoi(field[4]), blocks.at(field[0]));
        if (blocks.at(field[0]) > 0) {
          EXPECT_GE(std::stod(field[5]), kReadableFontPx);
        }
        // a block scrolls by itself only once its text is at the readable size
        const double scrolling = std::stod(field[6]);
        EXPECT_TRUE(scrolling == 0 || scrolling == kReadableFontPx) << scrolling;
        EXPECT_EQ(field.size(), 7u) << field[7];
      }
      EXPECT_EQ(reported.size(), blocks.size());
    }
  }
}

// Python's static web server on 127.0.0.1 serving `dir` (types by
// extension, as static hosts give them), for the time of the object.
class StaticServer {
 public:
  explicit StaticServer(const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 2);  // its log of every request
      ::execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
              dir.c_str(), "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    std::FILE* said = ::fdopen(out[0], "r");
    char line[256];
    if (said && std::fgets(line, sizeof line, said)) {
      const std::string text = line;
      const std::size_t at = text.find("http://");
      if (at != std::string::npos) url_ = text.substr(at, text.find(')', at) - at);
    }
    if (said) std::fclose(said);
  }
  ~StaticServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT/"; empty when it did not start

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// A planted script tells the page around its frame that it ran.
constexpr char kPlantedScript[] = "<script>parent.postMessage('planted script ' + 'ran', '*')</script>";
constexpr char kRanMark[] = "planted script ran";

// The sample issue with file entries of the kinds a browser runs, each
// holding a script, and titles that are markup.
void WriteHostileIssue(const fs::path& zip_path) {
  test::ZipBuilder zip;
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"evil.html", std::string("<!DOCTYPE html><html><body>") + kPlantedScript + "</body></html>"},
      {"EVIL.HTM", std::string("<html><body>") + kPlantedScript + "</body></html>"},
      {"evil.svg", std::string("<svg xmlns=\"http://www.w3.org/2000/svg\">") + kPlantedScript + "</svg>"},
      {"evil.xhtml", std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>") + kPlantedScript +
                         "</body></html>"},
      {"evil.php.txt", std::string("<html><body>") + kPlantedScript + "</body></html>"},
  };
  std::string entries;
  for (const auto& [name, text] : planted) {
    entries += "@Z" + (std::string("<b>") + kPlantedScript).substr(0, 34) + name + "#\r\n";
    zip.Add(name, test::ToBytes(text));
  }
  for (const auto& [name, bytes] : test::IssueMembers(QV_SAMPLE_DATA_FILE)) {
    if (name != "script.ss") {
      zip.Add(name, bytes);
      continue;
    }
    std::string script(bytes.begin(), bytes.end());
    script.insert(script.find("$\r\n"), entries);
    zip.Add(name, test::ToBytes(script));
  }
  zip.WriteTo(zip_path);
}

// A page of the test's own that opens each of `pages` in a frame, as a
// click on its link would, and writes down every message a frame sends.
// The frames may run scripts but not download (a download never ends in
// headless chromium): a page the browser shows runs its script as it would
// in a window of its own, a download is only not saved.
std::string FramesPage(const std::vector<std::string>& pages) {
  std::string page = "<!DOCTYPE html><html><body><pre id=\"heard\"></pre><script>\n"
                     "addEventListener('message', e => { document.getElementById('heard').textContent += e.data + '\\n'; });\n"
                     "</script>\n";
  for (const std::string& name : pages) page += "<iframe sandbox=\"allow-scripts\" src=\"" + name + "\"></iframe>\n";
  return page + "</body></html>\n";
}

TEST(ExportWeb, NoScriptOfTheIssueRunsOverFileOrHttp) {
  const std::string chromium = Which("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
  const test::ScratchDir scratch;
  WriteHostileIssue("hostile.zip");
  const auto run = test::RunQvtool({"export", "hostile.zip", "site"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const fs::path site = fs::absolute("site");

  // Every file entry is offered for download under a name no browser runs,
  // with the member's own name to save it by.
  const std::string index = test::ReadFileText(site / "index.html");
  const std::regex link(R"re(<li class="file"><a href="([^"]*)" download="([^"]*)")re");
  std::vector<std::string> pages = {"index.html"};
  std::set<std::string> offered;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string href = (*it)[1];
    offered.insert((*it)[2]);
    EXPECT_TRUE(href.ends_with(".bin") || href.ends_with(".txt")) << href;
    EXPECT_EQ(std::count(href.begin(), href.end(), '.'), 1) << href;
    pages.push_back(href);
  }
  EXPECT_EQ(offered, (std::set<std::string>{"hasznos.txt", "evil.html", "EVIL.HTM", "evil.svg", "evil.xhtml",
                                             "evil.php.txt"}));
  EXPECT_EQ(index.find("<script"), std::string::npos);
  // The policy holds where a page's escaping would fail: a script put into
  // a copy of the index does not run.
  std::string broken = index;
  broken.insert(broken.rfind("</body>"), kPlantedScript);
  test::WriteFileBytes(site / "broken.html", test::ToBytes(broken));
  pages.push_back("broken.html");
  // And the frames hear a script that runs: the planted member as it is.
  test::WriteFileBytes(site / "raw.html", test::ToBytes(std::string("<html><body>") + kPlantedScript + "</body></html>"));
  pages.push_back("raw.html");
  test::WriteFileBytes(site / "frames.html", test::ToBytes(FramesPage(pages)));

  const StaticServer server(site);
  ASSERT_FALSE(server.url().empty()) << "python3 -m http.server did not start";
  for (const std::string& url : {"file://" + (site / "frames.html").string(), server.url() + "frames.html"}) {
    SCOPED_TRACE(url);
    const auto shown = DumpDom(chromium, url, "profile");
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    const std::size_t heard = shown.out.find("<pre id=\"heard\">");
    ASSERT_NE(heard, std::string::npos) << shown.out.substr(0, 500);
    const std::string messages = shown.out.substr(heard, shown.out.find("</pre>", heard) - heard);
    // raw.html alone ran
    EXPECT_NE(messages.find(kRanMark), std::string::npos) << messages;
    EXPECT_EQ(messages.find(kRanMark), messages.rfind(kRanMark)) << messages;
  }
}

TEST(ExportEpub, MimetypeComesFirstStoredAndEpubcheckPasses) {
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", "--format", "epub", QV_SAMPLE_DATA_FILE, "issue.epub"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const test::Bytes book = test::ReadFileBytes("issue.epub");
  ASSERT_GT(book.size(), 58u);
  EXPECT_EQ(std::string(book.begin(), book.begin() + 4), "PK\x03\x04");
  EXPECT_EQ(book[8] | book[9] << 8, 0);                // stored
  EXPECT_EQ(book[28] | book[29] << 8, 0);              // no extra field
  EXPECT_EQ(std::string(book.begin() + 30, book.begin() + 58), "mimetypeapplication/epub+zip");

  ExpectEpubcheckPasses("issue.epub");
}

// The book's structure: the cover leads to the contents, where sections
// head lists; pictures have documents with their titles as text, a file is
// listed with its name and size and has none; the reader's closing screen
// ends the book, its background picture is the sheet's.
TEST(ExportEpub, SectionsHeadListsPicturesHaveDocumentsFilesAreListedTheEndComesLast) {
  const test::ScratchDir scratch;
  const auto run = test::RunQvtool({"export", "--format", "epub", QV_SAMPLE_DATA_FILE, "issue.epub"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto members = test::IssueMembers(QV_SAMPLE_DATA_FILE);
  const auto book = test::IssueMembers("issue.epub");
  const auto text = [&](const std::string& name) {
    const auto found = book.find("OEBPS\\" + name);
    return found == book.end() ? std::string() : std::string(found->second.begin(), found->second.end());
  };
  EXPECT_NE(text("cover.xhtml").find("<a href=\"nav.xhtml#tartalom\"><img src=\"media/cover.jpg\""), std::string::npos)
      << text("cover.xhtml");
  const std::string nav = text("nav.xhtml");
  EXPECT_NE(nav.find("<h1 id=\"tartalom\">"), std::string::npos);
  EXPECT_NE(nav.find("<h2 class=\"section text\">■■ Képek és fájlok                </h2>\n<ul class=\"contents\">\n"
                     "<li><a href=\"013-kep1.xhtml\">"),
            std::string::npos) << nav;
  EXPECT_NE(nav.find("<li class=\"file\"><span class=\"text\">Fájl: hasznos tippek (hasznos.txt)</span> "
                     "<span class=\"about\">hasznos.txt, " + std::to_string(members.at("hasznos.txt").size()) +
                     " bájt</span></li>"),
            std::string::npos) << nav;
  EXPECT_EQ(book.count("OEBPS\\015-hasznos.xhtml"), 0u);
  EXPECT_NE(text("013-kep1.xhtml").find("alt=\"Kép: Kristálybarlang\"/>\n<figcaption>640×480 JPEG"), std::string::npos)
      << text("013-kep1.xhtml");
  EXPECT_EQ(book.at("OEBPS\\media\\013-kep1.jpg"), members.at("kep1.jpg"));
  EXPECT_EQ(book.at("OEBPS\\media\\closing.jpg"), members.at("end.jpg"));
  EXPECT_EQ(book.at("OEBPS\\media\\background.jpg"), members.at("load.jpg"));
  EXPECT_NE(text("style.css").find("url(\"media/background.jpg\")"), std::string::npos);
  const std::string opf = text("package.opf");
  const std::size_t last_ref = opf.rfind("<itemref idref=\"");
  ASSERT_NE(last_ref, std::string::npos);
  const std::string last_id = opf.substr(last_ref + 16, opf.find('"', last_ref + 16) - last_ref - 16);
  EXPECT_NE(opf.find("<item id=\"" + last_id + "\" href=\"vege.xhtml\""), std::string::npos) << opf;
}

TEST(ExportEpub, AnIssueWithoutAPagePassesEpubcheck) {
  // Its navigation still needs an entry: the cover's.
  const test::ScratchDir scratch;
  const test::Bytes sample_script = test::IssueMembers(QV_SAMPLE_DATA_FILE).at("script.ss");
  const std::string script(sample_script.begin(), sample_script.end());
  const std::string first_section = script.substr(0, script.find("\r\n") + 2);  // "@R\xfe\xfe Bevezet\x93 ... #"
  ASSERT_EQ(first_section.substr(0, 2) + first_section.substr(first_section.size() - 3), "@R#\r\n");
  for (const std::string& without_pages : {std::string("$\r\n"), first_section + "$\r\n"}) {
    SCOPED_TRACE(without_pages);
    test::ZipBuilder zip;
    for (const auto& [name, bytes] : test::IssueMembers(QV_SAMPLE_DATA_FILE)) {
      if (name == "script.ss") zip.Add(name, without_pages);
      else zip.Add(name, bytes);
    }
    zip.WriteTo("ures.zip");
    const auto run = test::RunQvtool({"export", "--format", "epub", "ures.zip", "ures.epub"}, scratch.path());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ExpectEpubcheckPasses("ures.epub");
  }
}

TEST(ExportEpub, ProseReflowsAndBlocksInColumnsKeepThem) {
  struct Case {
    std::vector<std::string> lines;
    std::string markup;
  };
  const std::string fits_16_letters = "<pre class=\"text fixed\" style=\"font-size: 0.40em\">";
  const Case cases[] = {
      // lines of prose join; a blank line ends the paragraph; a centred title is prose
      {{"   A cim", "", "Egy sor", "es a masik.", "  ", "Uj bekezdes"},
       "<p>A cim</p>\n<p>Egy sor es a masik.</p>\n<p>Uj bekezdes</p>\n"},
      // a word broken at a line's end joins its rest; markup is escaped, \x93 is o"
      {{"a szegmens-", "regiszterek <b> & \x93"}, "<p>a szegmens-regiszterek &lt;b&gt; &amp; \u0151</p>\n"},
      // box drawing keeps the whole run, trailing spaces dropped, sized to its widest line
      {{"Lasd:", "\xda\xc4\xbf    ", "\xc0\xc4\xd9"}, "<pre class=\"text fixed\" style=\"font-size: 1.00em\">"
                                                   "Lasd:\n\u250c\u2500\u2510\n\u2514\u2500\u2518</pre>\n"},
      // aligned columns, an indented continuation, a rule of dashes, a score line
      {{"Mufaj: logikai   Gep: 386"}, "<pre class=\"text fixed\" style=\"font-size: 1.00em\">Mufaj: logikai   Gep: 386</pre>\n"},
      {{"P:  Ket eve.", "    hogyan kell"}, "<pre class=\"text fixed\" style=\"font-size: 1.00em\">P:  Ket eve.\n    hogyan kell</pre>\n"},
      {{"1. A regiszterek", "----------------"},
       "<pre class=\"text fixed\" style=\"font-size: 1.00em\">1. A regiszterek\n----------------</pre>\n"},
      {{"  Zene ........ 7/10"}, "<pre class=\"text fixed\" style=\"font-size: 1.00em\">  Zene ........ 7/10</pre>\n"},
      // 80 columns fit 16 letters' width at 0.4 of the size; 255 no smaller
      {{std::string(80, '\xcd')}, fits_16_letters + platform::Cp437ToUtf8(std::string(80, '\xcd')) + "</pre>\n"},
      {{std::string(255, '\xcd')}, fits_16_letters + platform::Cp437ToUtf8(std::string(255, '\xcd')) + "</pre>\n"},
      {{std::string(50, '\xcd')}, "<pre class=\"text fixed\" style=\"font-size: 0.64em\">" +
                                      platform::Cp437ToUtf8(std::string(50, '\xcd')) + "</pre>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    EXPECT_EQ(ReflowedLines(c.lines), c.markup);
  }
}

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out.push_back(c);
  }
  return out;
}

// calibre lays the e-book out on A5 paper (its margins of an inch) as its
// PDF, at the book's own font sizes as an e-book reader sets them (calibre's
// own rescaling would round them up to its steps); pdftotext reads the text
// back, in its place on the page. Every line of every article is there
// whole (a cut line lost its end), a line of box drawing is one line of the
// page, not wrapped, and the prose reflows: an 80-column block that does
// not fit the page is shrunk with all the page's text (as chromium prints),
// so every line of the article stands whole on a line of the page.
TEST(ExportEpub, OnA5PaperNoLineOfAnArticleIsCut) {
  const std::string convert = Which("ebook-convert"), pdftotext = Which("pdftotext");
  if (convert.empty() || pdftotext.empty()) GTEST_SKIP() << "calibre's ebook-convert or pdftotext not installed";
  const test::ScratchDir scratch;
  const Sample sample;
  const auto run = test::RunQvtool({"export", "--format", "epub", QV_SAMPLE_DATA_FILE, "issue.epub"}, scratch.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // calibre's browser engine refuses to run as root without this.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  const auto converted = test::Run(convert, {"issue.epub", "issue.pdf", "--paper-size", "a5", "--disable-font-rescaling"});
  ASSERT_EQ(converted.exit_status, 0) << converted.out << converted.err;
  ASSERT_EQ(test::Run(pdftotext, {"-layout", "issue.pdf", "issue.txt"}).exit_status, 0);
  const std::string laid_out = test::ReadFileText("issue.txt");
  const std::string text = WithoutSpaces(laid_out);
  std::set<std::string> page_lines;
  for (std::size_t at = 0; at < laid_out.size();) {
    const std::size_t end = std::min(laid_out.find('\n', at), laid_out.size());
    page_lines.insert(WithoutSpaces(std::string_view(laid_out).substr(at, end - at)));
    at = end + 1;
  }
  int box_lines = 0, long_lines = 0, long_lines_whole = 0;
  for (const ExportItem& item : sample.model.items) {
    if (item.kind != common::EntryKind::Article) continue;
    for (const std::string& line : item.article->lines) {
      const std::string shown = WithoutSpaces(platform::Cp437ToUtf8(line));
      SCOPED_TRACE(item.title + ": " + shown);
      EXPECT_NE(text.find(shown), std::string::npos);
      if (line.find_first_of("\xba\xb3\xc4\xcd") != std::string::npos) {
        EXPECT_EQ(page_lines.count(shown), 1u);
        ++box_lines;
      } else if (const std::size_t last = line.find_last_not_of(' '); last != std::string::npos && last >= 59) {
        ++long_lines;
        long_lines_whole += static_cast<int>(page_lines.count(shown));
      }
    }
  }
  EXPECT_EQ(box_lines, 13);  // the table and the tip's box
  // Only the lists and the interview's hanging indents keep their lines.
  EXPECT_GT(long_lines, 100);
  EXPECT_LT(long_lines_whole * 4, long_lines) << long_lines_whole << " of " << long_lines << " lines not reflowed";
}

}  // namespace
}  // namespace qv::tools
