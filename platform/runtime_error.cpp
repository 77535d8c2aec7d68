// The run-time error stop and the host restorations that run on every way
// out of a program.
#include "platform/runtime_error.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::platform {
namespace {

std::vector<std::function<void()>>& ExitHandlers() {
  static std::vector<std::function<void()>> handlers;
  return handlers;
}

// The repository root as the compiler spells source names in this build:
// this file's own name less its repository-relative part. Prefix maps
// (-ffile-prefix-map) change the spelling ("/src/quenvora/", "./", ""), and
// every file of one build is spelled the same way.
constexpr std::string_view kThisFile = "platform/runtime_error.cpp";
constexpr std::string_view kSpelledName = SourceLocation::current().file_name();
static_assert(kSpelledName.ends_with(kThisFile), "a prefix map reaches into the repository's own folders");
constexpr std::string_view kSpelledRoot = kSpelledName.substr(0, kSpelledName.size() - kThisFile.size());

// The source file name from the repository root on ("common/data_file.cpp").
std::string_view RepositoryRelative(std::string_view file) {
  if (file.starts_with(kSpelledRoot)) file.remove_prefix(kSpelledRoot.size());
  return file;
}

std::string Report(int code, const std::string& location) {
  return "Runtime error " + std::to_string(code) + " at " + location;
}

void PrintReport(int code, const std::string& location, const std::string& cause) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", Report(code, location).c_str());
  if (!cause.empty()) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, cause.c_str());
  std::fflush(stderr);
}

std::function<void(const std::string&)>& StopReportViewer() {
  static std::function<void(const std::string&)> viewer;
  return viewer;
}

// The report for the viewer (if any), then the restorations, then stderr.
int Stop(int code, const std::string& location, const std::string& cause = {}) {
  if (StopReportViewer()) StopReportViewer()(Report(code, location));
  RunExitHandlers();  // the screen comes back before the report is shown
  PrintReport(code, location, cause);
  return code;
}

std::string LocationOf(SourceLocation where) {
  std::string location(RepositoryRelative(where.file_name()));
  location += ':';
  location += std::to_string(where.line());
  return location;
}

// Runs the restorations however RunProgram is left.
struct ExitHandlerGuard {
  ~ExitHandlerGuard() { RunExitHandlers(); }
};

}  // namespace

RuntimeError::RuntimeError(int code, std::string location, std::string cause)
    : std::runtime_error(Report(code, location)),
      code_(code),
      location_(std::move(location)),
      cause_(std::move(cause)) {}

void RuntimeStop(int code, SourceLocation where) { throw RuntimeError(code, LocationOf(where)); }

void RuntimeStop(int code, std::string cause, SourceLocation where) {
  throw RuntimeError(code, LocationOf(where), std::move(cause));
}

void AddExitHandler(std::function<void()> handler) { ExitHandlers().push_back(std::move(handler)); }

void SetStopReportViewer(std::function<void(const std::string& report)> viewer) {
  StopReportViewer() = std::move(viewer);
}

void RunExitHandlers() {
  std::vector<std::function<void()>> handlers = std::move(ExitHandlers());
  ExitHandlers().clear();
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
}

namespace {
int RunBody(const std::function<int()>& body) {
  ExitHandlerGuard guard;
  try {
    return body();
  } catch (const RuntimeError& stop) {
    return Stop(stop.code(), stop.location(), stop.cause());
  } catch (const std::bad_alloc&) {
    return Stop(kErrorOutOfMemory, "operator new");
  }
}
}  // namespace

int RunProgram(const std::function<int()>& body) {
  const int code = RunBody(body);
#if defined(__EMSCRIPTEN__)
  // In a web page the return of a main that has waited (its stack unwound
  // to the browser and resumed) reaches no one: the code goes by exit.
  std::exit(code);
#endif
  return code;
}

}  // namespace qv::platform
