// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// llvm-symbolizer over the image file, fed the offsets of return addresses
// into its loaded copies.
#include "ImageSymbols.h"

#include "HostCrash.h"

#include <stdlib.h>
#include <fcntl.h>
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
  EXPECT_TRUE(host::RunProgram({OSKAN_LLVM_OBJCOPY, "--wildcard", "--strip-symbol=__covrec_*", path_, copy}))
      << OSKAN_LLVM_OBJCOPY << " could not copy " << path_;
  // Open, then gone from the disk: a test that dies leaves nothing behind.
  copy_ = open(copy, O_RDONLY | O_CLOEXEC);
  unlink(copy);
  if (copy_ < 0) {
    ADD_FAILURE() << "cannot open the copy of " << path_;
    return;
  }
  symbolized_ = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy_);
}

ImageSymbols::~ImageSymbols() {
  if (copy_ >= 0) {
    close(copy_);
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
  std::vector<uint64_t> offsets;
  for (const auto& [address, offset] : asked) {
    offsets.push_back(offset);
  }
  std::optional<std::vector<std::vector<SourceFrame>>> named = host::SymbolizeOffsets(symbolized_, offsets);
  ASSERT_TRUE(named.has_value()) << "llvm-symbolizer did not name the addresses of " << path_;
  for (size_t i = 0; i < asked.size(); ++i) {
    frames_[asked[i].first] = std::move((*named)[i]);
  }
}

const std::vector<SourceFrame>& ImageSymbols::Frames(const void* returnAddress) const {
  auto found = frames_.find(returnAddress);
  return found != frames_.end() ? found->second : kNoFrames;
}

}  // namespace test
