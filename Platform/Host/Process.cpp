// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Running other programs without a shell, and llvm-symbolizer's answer read
// back into frames.
#include "HostProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace host {

// Runs a program with its output captured and, by way of that, turns module offsets into source
// frames. The child's standard output goes into a pipe that the parent drains to its end before it
// waits for the exit status, and the text counts only after a normal exit with status 0. The
// symbolizer gets its offsets as arguments of one such run, and the answer is read back as one
// block of frames per offset, in the order given.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    return std::nullopt;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) {
    return std::nullopt;
  }
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    execvp(args[0], args.data());
    // execvp returns only on failure; _exit then ends the child without running the parent's exit
    // handlers or flushing its copied stdio buffers.
    _exit(127);
  }
  // The parent's write end has to go, or read would never see the end of the pipe once the child
  // is done.
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  int status = 0;
  pid_t ended;
  do {
    ended = child > 0 ? waitpid(child, &status, 0) : -1;
  } while (ended < 0 && errno == EINTR);
  if (ended != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return output;
}

std::optional<std::vector<std::vector<SymbolizedFrame>>> SymbolizeOffsets(const std::string& module,
                                                                          const std::vector<uint64_t>& offsets) {
  if (std::string(OSKAN_LLVM_SYMBOLIZER).empty()) {
    return std::nullopt;
  }
  std::vector<std::string> argv = {OSKAN_LLVM_SYMBOLIZER, "--inlining", "--demangle", "--obj=" + module};
  for (uint64_t offset : offsets) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(offset));
    argv.push_back(text);
  }
  std::optional<std::string> output = RunProgram(argv);
  if (!output) {
    return std::nullopt;
  }
  // Per offset a function line and a file:line:column line for each frame,
  // then an empty line.
  std::vector<std::vector<SymbolizedFrame>> frames(offsets.size());
  std::istringstream lines(*output);
  std::string function;
  std::string location;
  size_t block = 0;
  while (block < offsets.size() && std::getline(lines, function)) {
    if (function.empty()) {
      ++block;
      continue;
    }
    std::getline(lines, location);
    size_t colon = location.find(':');
    frames[block].push_back({function.substr(0, function.find('(')), location.substr(0, colon),
                             colon == std::string::npos
                                 ? 0u
                                 : static_cast<uint32_t>(std::strtoul(location.c_str() + colon + 1, nullptr, 10))});
  }
  // Fewer closing empty lines than offsets means a cut-off answer, so no partial result leaves
  // here.
  if (block < offsets.size()) {
    return std::nullopt;
  }
  return frames;
}

}  // namespace host
