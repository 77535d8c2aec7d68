// Text files as the text reader reads them (the title picture and the articles):
// a line ends at CR, and an LF right after the CR belongs to that line end;
// byte 26 ends the file; a line longer than the text that receives it keeps
// its first characters and the rest up to its end is skipped. A lone LF is
// an ordinary character.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qv::common {

inline constexpr std::uint8_t kEndOfFileByte = 26;
inline constexpr std::size_t kPictureLineCapacity = 255;

class TextFileReader {
 public:
  // Opens the file, or stops the program with the DOS error code.
  explicit TextFileReader(std::string_view dos_name);
  // Reads `bytes` as a file of them is read; there is no file to close.
  explicit TextFileReader(std::vector<std::uint8_t> bytes);

  // The next line into `out`, at most out.size() characters of it; the
  // number of characters stored.
  std::size_t ReadLine(std::span<char> out);
  std::string ReadLine(std::size_t capacity);
  // True at the end of the file or in front of byte 26.
  bool AtEnd();
  // Closes the file, or stops the program.
  void Close();

 private:
  // Refills the buffer when it is used up; false at the end of the file.
  bool Fill();
  // The next byte without taking it, or -1 at the end of the file.
  int Peek() { return pos_ < end_ || Fill() ? buffer_[pos_] : -1; }

  platform::File file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
};

}  // namespace qv::common
