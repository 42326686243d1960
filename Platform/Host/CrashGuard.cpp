// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Guarded calls and the naming of their faults. The handler runs on an
// alternate stack, so that a driver that overran its own stack is caught
// too, and jumps back to the guarded call; it only copies what the fault
// left (the signal, the address, the call chain), and everything else is
// done once it is back.
#include <dlfcn.h>
#include <execinfo.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "HostCrash.h"
#include "HostProcess.h"

namespace host {
namespace {

constexpr std::array<int, 4> kFaultSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr const char* kFaultSignalNames[] = {"SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE"};
constexpr int kMaxFaultFrames = 64;
// Room for the handler and the unwinder it calls, whatever the thread's stack held.
constexpr size_t kAlternateStackSize = 64 * 1024;

struct Guard {
  sigjmp_buf jump;
  int signal = 0;
  uintptr_t address = 0;
  uintptr_t pc = 0;
  void* frames[kMaxFaultFrames];
  int count = 0;
};

Guard* gGuard = nullptr;
alignas(16) char gAlternateStack[kAlternateStackSize];

struct LoadedImage {
  const void* base;
  std::string path;
};

std::vector<LoadedImage>& Images() {
  static std::vector<LoadedImage>* images = new std::vector<LoadedImage>;
  return *images;
}

void OnFault(int signal, siginfo_t* info, void* context) {
  Guard* guard = gGuard;
  guard->signal = signal;
  guard->address = reinterpret_cast<uintptr_t>(info->si_addr);
  guard->pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
  guard->count = backtrace(guard->frames, kMaxFaultFrames);
  siglongjmp(guard->jump, 1);
}

// The unwinder loads on its first use, which a signal handler must not be.
void LoadUnwinder() {
  static bool loaded = false;
  if (!loaded) {
    void* frame[1];
    backtrace(frame, 1);
    loaded = true;
  }
}

std::string SignalName(int signal) {
  for (size_t i = 0; i < kFaultSignals.size(); ++i) {
    if (kFaultSignals[i] == signal) {
      return kFaultSignalNames[i];
    }
  }
  return "signal " + std::to_string(signal);
}

// A source path as the trace writes paths: EDK II's from its tree (MdePkg's
// from its package folder, wherever the tree lies: make fetches it inside
// the project's build folder), ours from the project root.
std::string SourceName(const std::string& file) {
  for (const std::string root : {std::string(OSKAN_EDK2_DIR) + "/", std::string(OSKAN_SOURCE_DIR) + "/"}) {
    if (root.size() > 1 && file.rfind(root, 0) == 0) {
      return file.substr(root.size());
    }
  }
  size_t package = file.find("/MdePkg/");
  return package != std::string::npos ? file.substr(package + 1) : file;
}

// Names the frames of one module in one llvm-symbolizer call, inlined ones
// first.
void Symbolize(const std::string& module, std::vector<std::vector<CrashFrame>*>& frames) {
  std::vector<uint64_t> offsets;
  for (const std::vector<CrashFrame>* frame : frames) {
    offsets.push_back(frame->front().offset);
  }
  std::optional<std::vector<std::vector<SymbolizedFrame>>> named = SymbolizeOffsets(module, offsets);
  if (!named) {
    return;
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    if ((*named)[i].empty()) {
      continue;
    }
    CrashFrame address = frames[i]->front();
    frames[i]->clear();
    for (const SymbolizedFrame& source : (*named)[i]) {
      CrashFrame frame = address;
      frame.function = source.function == "??" ? "" : source.function;
      frame.file = source.file == "??" ? "" : SourceName(source.file);
      frame.line = source.line;
      frames[i]->push_back(std::move(frame));
    }
  }
}

}  // namespace

void RegisterImage(const void* base, const std::string& path) { Images().push_back({base, path}); }

void UnregisterImage(const void* base) {
  std::vector<LoadedImage>& images = Images();
  images.erase(std::remove_if(images.begin(), images.end(), [base](const LoadedImage& i) { return i.base == base; }),
               images.end());
}

std::optional<ImageAddress> ImageOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0) {
    return std::nullopt;
  }
  for (const LoadedImage& image : Images()) {
    if (image.base == info.dli_fbase) {
      return ImageAddress{image.path, reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(image.base)};
    }
  }
  return std::nullopt;
}

std::optional<CaughtFault> RunGuarded(const std::function<void()>& body) {
  LoadUnwinder();
  Guard guard;
  Guard* outer = gGuard;
  stack_t stack{};
  stack.ss_sp = gAlternateStack;
  stack.ss_size = sizeof(gAlternateStack);
  stack_t previousStack{};
  sigaltstack(&stack, &previousStack);
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  std::array<struct sigaction, kFaultSignals.size()> previous{};
  for (size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], &action, &previous[i]);
  }
  gGuard = &guard;
  bool faulted = sigsetjmp(guard.jump, 1) != 0;
  if (!faulted) {
    body();
  }
  gGuard = outer;
  for (size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], &previous[i], nullptr);
  }
  sigaltstack(&previousStack, nullptr);
  if (!faulted) {
    return std::nullopt;
  }
  CaughtFault fault;
  fault.signal = guard.signal;
  fault.address = guard.address;
  // The call chain from the handler on: the frames above the faulting
  // instruction are the handler's and the kernel's return into it.
  fault.frames.push_back(guard.pc);
  auto first = std::find(guard.frames, guard.frames + guard.count, reinterpret_cast<void*>(guard.pc));
  for (auto frame = first == guard.frames + guard.count ? first : first + 1; frame < guard.frames + guard.count;
       ++frame) {
    fault.frames.push_back(reinterpret_cast<uintptr_t>(*frame));
  }
  return fault;
}

CrashRecord DescribeFault(const CaughtFault& fault, size_t step) {
  CrashRecord crash;
  crash.step = step;
  crash.signal = fault.signal;
  crash.signalName = SignalName(fault.signal);
  crash.address = fault.address;
  // Per address its frames: one until it is named, more when inlined code is.
  std::vector<std::vector<CrashFrame>> frames;
  for (size_t i = 0; i < fault.frames.size(); ++i) {
    // A return address points past its call: the byte before it is the call's.
    const void* address = reinterpret_cast<const void*>(fault.frames[i] - (i == 0 ? 0 : 1));
    CrashFrame frame;
    if (std::optional<ImageAddress> image = ImageOf(address)) {
      frame.module = image->image;
      frame.offset = image->offset;
      frame.inImage = true;
    } else if (Dl_info info{}; dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
      frame.module = info.dli_fname;
      frame.offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    frames.push_back({frame});
  }
  std::map<std::string, std::vector<std::vector<CrashFrame>*>> byModule;
  for (std::vector<CrashFrame>& frame : frames) {
    if (!frame.front().module.empty()) {
      byModule[frame.front().module].push_back(&frame);
    }
  }
  for (auto& [module, moduleFrames] : byModule) {
    Symbolize(module, moduleFrames);
  }
  // Up to the image's outermost frame: what called the driver is the runner.
  auto last = std::find_if(frames.rbegin(), frames.rend(), [](const auto& f) { return f.front().inImage; });
  size_t kept = last == frames.rend() ? frames.size() : static_cast<size_t>(frames.rend() - last);
  for (size_t i = 0; i < kept; ++i) {
    crash.frames.insert(crash.frames.end(), frames[i].begin(), frames[i].end());
  }
  return crash;
}

std::string CrashSummary(const CrashRecord& crash) {
  std::string text = crash.signalName;
  for (const CrashFrame& frame : crash.frames) {
    if (!frame.function.empty()) {
      text += " in " + frame.function;
      if (!frame.file.empty()) {
        text += " at " + frame.file + ":" + std::to_string(frame.line);
      }
      return text;
    }
  }
  return text;
}

}  // namespace host
