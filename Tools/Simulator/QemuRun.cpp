// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Booting a board: the run directory bayslot-sim writes, and run_qemu.py,
// which starts the BMC simulator and QEMU and stops them again.
#include "QemuRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SmbiosDump.h"

namespace sim::qemu {

namespace {

namespace fs = std::filesystem;

// Runs the command with its standard output on standard error (so that
// bayslot-sim's own output stays a report or a trace); its exit status.
int Spawn(const std::vector<std::string>& command) {
  // A negative result covers both a failed fork and, further down, a child ended by a signal, so a
  // caller need only compare with 0.
  pid_t child = fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : command) {
      // execvp takes non-const pointers but does not change the strings; they stay valid because
      // command outlives the call.
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. 127 is the shell's status for a command not found, and _exit
    // avoids flushing the output buffers copied from the parent a second time.
    _exit(127);
  }
  int status = 0;
  // Waits again when a signal interrupts waitpid.
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Drops the ten characters of the prefix and turns slashes into dashes, so that all files lie in
// one directory: "opt/oskan/setting/Foo" becomes "fw_cfg/setting-Foo.bin".
std::string FileName(const std::string& fwCfgName) {
  std::string name = fwCfgName.substr(fwCfgName.rfind("opt/oskan/") == 0 ? 10 : 0);
  for (char& c : name) {
    c = c == '/' ? '-' : c;
  }
  return "fw_cfg/" + name + ".bin";
}

// The board file of the SMBIOS version (QemuSmbiosVersionDxe reads it).
constexpr const char* kSmbiosVersionFile = "opt/oskan/smbios-version";

// The board file of the bay whose records the stand-in makes E3.S ones.
constexpr const char* kE3sBayFile = "opt/oskan/e3s-bay";

// Writes one binary file per board file, then launch.json, which pairs each fw_cfg name with its
// file. The names in launch.json are relative to the run directory.
void WriteRunDirectory(const Board& board, const RunSettings& settings, const fs::path& directory) {
  fs::create_directories(directory / "fw_cfg");
  nlohmann::json files = nlohmann::json::array();
  std::vector<std::pair<std::string, host::Bytes>> boardFiles = board.files;
  SmbiosVersion version;
  // A version that does not parse adds no file and raises no error here.
  if (ParseSmbiosVersion(settings.smbiosVersion, version)) {
    boardFiles.push_back({kSmbiosVersionFile, {version.major, version.minor}});
  }
  // A negative bay means that none was chosen.
  if (settings.e3sBay >= 0) {
    boardFiles.push_back({kE3sBayFile, {static_cast<uint8_t>(settings.e3sBay)}});
  }
  for (const auto& [name, bytes] : boardFiles) {
    std::string file = FileName(name);
    std::ofstream out(directory / file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    files.push_back({{"name", name}, {"file", file}});
  }
  nlohmann::json launch = {{"devices", board.devices},
                           {"drives", board.drives},
                           {"fwCfg", files},
                           {"bmc", board.silentBmc ? "silent" : "simulator"},
                           {"bmcOptions", board.bmcOptions}};
  std::ofstream(directory / "launch.json") << launch.dump(2) << "\n";
}

}  // namespace

RunSettings DefaultRunSettings() {
  RunSettings settings;
  settings.firmwareDir = OSKAN_QEMU_FIRMWARE_DIR;
  settings.handler = OSKAN_QEMU_HANDLER;
  settings.runner = OSKAN_QEMU_RUNNER;
  return settings;
}

std::string QemuBuildImage() { return OSKAN_QEMU_DRIVER_IMAGE_PATH; }

std::optional<FirmwareRun> RunOnQemu(const host::Scenario& scenario, const RunSettings& settings, std::string& error) {
  Board board = Translate(scenario);
  fs::path directory;
  std::error_code failed;
  if (!settings.keep.empty()) {
    directory = fs::absolute(settings.keep);
    // Clears what an earlier run left there, so old output cannot be read as this run's.
    // Everything already in the directory is lost.
    fs::remove_all(directory, failed);
  } else {
    std::string pattern = (fs::temp_directory_path() / "bayslot-qemu-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a run directory in " + fs::temp_directory_path().string();
      return std::nullopt;
    }
    directory = pattern;
  }
  WriteRunDirectory(board, settings, directory);
  auto started = std::chrono::steady_clock::now();
  // The time limit is passed on to the runner; Spawn itself waits without one.
  int status = Spawn({"python3", settings.runner, "--run", directory.string(), "--firmware", settings.firmwareDir,
                      "--handler", settings.handler, "--timeout", std::to_string(settings.timeout), "--quiet"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The directory stays after a failure, even a temporary one, because the message sends the user
  // to its files.
  if (status != 0) {
    error = "the QEMU run failed (run_qemu.py exit status " + std::to_string(status) + "); its files are in " +
            directory.string();
    return std::nullopt;
  }
  // Has to come before the clean-up, as it reads the run's files.
  FirmwareRun run = ReadRun(scenario, directory.string(), board.silentBmc);
  run.seconds = seconds;
  if (settings.keep.empty()) {
    fs::remove_all(directory, failed);
    // An empty name tells the caller that there are no files left to point to.
    run.directory.clear();
  }
  return run;
}

}  // namespace sim::qemu
