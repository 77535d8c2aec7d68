// ShowIntro and ShutDown: the intro screen with its loading steps, the
// optional title picture, and the orderly end.
#include <memory>

#include "common/data_file.h"
#include "qvtext/keys.h"
#include "qvtext/program_files.h"
#include "qvtext/screen_services.h"
#include "qvtext/text_file.h"
#include "qvtext/viewer.h"

namespace qv::qvtext {

namespace {

constexpr char kFontName[] = "font1.bin";
constexpr char kPictureName[] = "qvtext.asc";

// A line of the intro, shown at once: the work after it may take a while.
void Say(Console& console, std::string_view text) {
  console.screen.WriteLine(text);
  console.Show();
}

void ShowPicture(Console& console) {
  TextScreen& screen = console.screen;
  screen.Clear();
  screen.LineBreak();
  ExtractMember(kPictureName);
  TextFileReader reader(kPictureName);
  do {
    screen.WriteLine(reader.ReadLine(kPictureLineCapacity));
  } while (!reader.AtEnd());
  reader.Close();
  common::DeleteFile(kPictureName);
  StatusBar(console, true, "Na, hogy tetszik?");
  StatusBar(console, false, "Nyomj egy gombot, ha tetszik :)!");
  console.ReadKey();
}

}  // namespace

void ShowIntro(TextViewer& viewer) {
  Console& console = viewer.console;
  TextScreen& screen = console.screen;
  screen.Clear();
  Say(console, "Quenvora #1 sz\x94veges verzi\xA2 azoknak, akiknek NT-j\x81k van, vagy nincs");
  Say(console, "SVGA k\xA0rty\xA0juk");
  Say(console, "");
  Say(console, "K\xA2" "dolta: Kelvador/Darmoss");
  Say(console, "");
  Say(console, "Nyomj egy gombot!");
  console.ReadKey();

  screen.Write("\xFE Kernel ");
  Say(console, "V1.0    -= FINAL VERSION =-");
  Say(console, "\xFE Mem\xA2riafoglal\xA0s...");
  viewer.contents = std::make_unique<ContentsTable>();
  Say(console, "\xFE Kit\x94m\x94r\xA1tek, v\xA0rj egy kicsit...");
  common::DescrambleDataFile();
  Say(console, "\xFE Bet\x96t\xA1pus be\xA0ll\xA1t\xA0s...");
  ExtractMember(kFontName);
  LoadCharacterSet(console, kFontName);
  common::DeleteFile(kFontName);
  Say(console, "\xFE Kurzor elt\x81ntet\x82s...");
  HideCursor(console);
  Say(console, "\xFE \x90rtelmezek, v\xA0rj...");
  ParseTextContents(*viewer.contents);
  Say(console, "\xFE Grafika bet\x94lt\x82se...");
  Say(console, "- H\x82 WoW! A sz\x94veges verzi\xA2" "ban nincs is grafika!!!");
  Say(console, "- Ja j\xA2!!!");
  Say(console, "\xFE Ir\xA0ny\xA1t\xA0s: nyilakkal + Enter, ESC kil\x82p\x82s");
  Say(console, "\xFE Bet\x94lt\x82s k\x82sz \x82s sikeres, \xA3gyhogy nyomj egy gombot:");
  Say(console, "<ENTER>-t, ha l\xA0tni akarod csod\xA0latos ascii grafik\xA0mat vagy");
  Say(console, "<SZ\xA2K\x94Z>-t, ha m\xA0r annyiszor l\xA0ttad, hogy unod m\xA0r");

  for (;;) {
    const std::uint8_t code = console.ReadKey();
    if (code == kKeySpace) return;
    if (code == kKeyEnter) break;
  }
  ShowPicture(console);
}

void ShutDown(TextViewer& viewer) {
  TextScreen& screen = viewer.console.screen;
  screen.SetForeground(7);
  screen.SetBackground(0);
  screen.Clear();
  viewer.contents.reset();
  common::DeleteFile(common::kDataArchiveName);
}

}  // namespace qv::qvtext
