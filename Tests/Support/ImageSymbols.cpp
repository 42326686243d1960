// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// llvm-symbolizer over the image file, fed the offsets of return addresses
// into its loaded copies.
#include "ImageSymbols.h"

#include "HostCrash.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace test {
namespace {

const std::vector<SourceFrame> kNoFrames;

}  // namespace

// In a coverage build the coverage records' symbols have offsets in their
// own section that fall on code addresses, and llvm-symbolizer would name
// functions after them: it reads a copy without them.
ImageSymbols::ImageSymbols(std::string path) : path_(std::move(path)) {
  char copy[] = "/tmp/oskan-symbols-XXXXXX.so";
  int fd = mkstemps(copy, 3);
  if (fd < 0) {
    ADD_FAILURE() << "cannot make a temporary file";
    return;
  }
  close(fd);
  symbolized_ = copy;
  std::string command =
      std::string(OSKAN_LLVM_OBJCOPY) + " --wildcard --strip-symbol='__covrec_*' " + path_ + " " + symbolized_;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

ImageSymbols::~ImageSymbols() {
  if (!symbolized_.empty()) {
    unlink(symbolized_.c_str());
  }
}

bool ImageSymbols::InImage(const void* address, uintptr_t& offset) {
  std::optional<host::ImageAddress> image = host::ImageOf(address);
  if (!image || image->image != path_) {
    return false;
  }
  // A return address points past its call: the byte before it is the call's.
  offset = image->offset - 1;
  return true;
}

void ImageSymbols::Resolve(const std::vector<const void*>& returnAddresses) {
  std::vector<std::pair<const void*, uintptr_t>> asked;
  for (const void* address : returnAddresses) {
    uintptr_t offset = 0;
    if (frames_.count(address) == 0 && InImage(address, offset)) {
      frames_[address];
      asked.emplace_back(address, offset);
    }
  }
  if (asked.empty()) {
    return;
  }
  char input[] = "/tmp/oskan-symbolize-XXXXXX";
  int fd = mkstemp(input);
  ASSERT_GE(fd, 0);
  {
    std::ofstream offsets(input);
    for (const auto& [address, offset] : asked) {
      offsets << "0x" << std::hex << offset << "\n";
    }
  }
  close(fd);
  std::string command =
      std::string(OSKAN_LLVM_SYMBOLIZER) + " --obj=" + symbolized_ + " --inlining --demangle < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
    output.append(buffer, n);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  unlink(input);

  // One block per address: a function line and a file:line:column line per
  // frame, then an empty line.
  std::istringstream lines(output);
  std::string function;
  std::string location;
  size_t block = 0;
  while (block < asked.size() && std::getline(lines, function)) {
    if (function.empty()) {
      ++block;
      continue;
    }
    std::getline(lines, location);
    SourceFrame frame;
    frame.function = function.substr(0, function.find('('));
    size_t colon = location.find(':');
    frame.file = location.substr(0, colon);
    frame.line = colon == std::string::npos ? 0 : static_cast<unsigned>(std::strtoul(location.c_str() + colon + 1, nullptr, 10));
    frames_[asked[block].first].push_back(frame);
  }
  EXPECT_EQ(block, asked.size()) << "llvm-symbolizer answered for fewer addresses than it was asked";
}

const std::vector<SourceFrame>& ImageSymbols::Frames(const void* returnAddress) const {
  auto found = frames_.find(returnAddress);
  return found != frames_.end() ? found->second : kNoFrames;
}

}  // namespace test
