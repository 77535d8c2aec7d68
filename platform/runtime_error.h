// The run-time error stop: a failed file operation on a program's own files
// (or exhausted memory) ends the program at once with
//   "Runtime error N at LOCATION"
// on stderr and exit code N; where the stop knows its cause, a second line
// names it in words ("kernel: no issue here: ..."). Nothing is cleaned up on that path; only the
// host restorations registered with AddExitHandler (the screen, the terminal)
// run, as the DOS run-time system restored the video mode.
#pragma once

#include <functional>
#if __has_include(<source_location>)
#include <source_location>
#endif
#include <stdexcept>
#include <string>
#include <version>

namespace qv::platform {

inline constexpr int kErrorShortRead = 100;    // disk read error: fewer bytes than asked
inline constexpr int kErrorShortWrite = 101;   // disk write error: fewer bytes stored
inline constexpr int kErrorOutOfMemory = 203;  // heap overflow

// Where a stop was raised. Clang 14 with libstdc++ 12 lacks
// std::source_location; its builtins give the same file and line.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const { return file; }
  constexpr unsigned line() const { return line_number; }
  const char* file;
  unsigned line_number;
};
#endif

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, std::string location, std::string cause = {});
  int code() const { return code_; }
  const std::string& location() const { return location_; }
  // What went wrong in words, one line; empty when the stop does not know.
  const std::string& cause() const { return cause_; }

 private:
  int code_;
  std::string location_;
  std::string cause_;
};

// Raises the stop; `where` becomes the LOCATION of the report.
[[noreturn]] void RuntimeStop(int code, SourceLocation where = SourceLocation::current());
// Raises the stop with its cause, printed after the report as
// "PROGRAM: cause".
[[noreturn]] void RuntimeStop(int code, std::string cause, SourceLocation where = SourceLocation::current());

// Registers a host restoration that runs once whenever RunProgram ends
// (normally, by the error stop or by an exception), in reverse order.
void AddExitHandler(std::function<void()> handler);

// The viewer of an error stop's report: where a window would close with the
// restorations, the report is shown there first, until the user has seen
// it. Empty: none (the report goes to stderr only, as it always does).
void SetStopReportViewer(std::function<void(const std::string& report)> viewer);

// Runs the restorations registered so far and forgets them. RunProgram calls
// it; a program that ends by other means (a signal) may call it itself.
void RunExitHandlers();

// Runs a program's body: returns its exit code; on a RuntimeError shows the
// report to the viewer, runs the restorations, prints the report (and its
// cause) and returns its code; std::bad_alloc is error 203. In a web page
// it ends the program with that code instead (std::exit), the one way the
// code reaches the page.
int RunProgram(const std::function<int()>& body);

}  // namespace qv::platform
