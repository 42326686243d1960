// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
//
// Handler module for the BMC simulator: the OEM storage-mapping command
// (NetFn 0x30, command 0xD5), answered as a scenario's BMC answers it (the
// simulator's BMC model, Platform/Host/BmcModel.cpp). Every request is
// appended, as hex bytes, to the file named by the module options, so that
// what reached the BMC can be compared byte for byte. Get System Storage
// Mapping (sub-command 0x37) is answered from the table in the options, a bus
// the table does not know with bay 0, slot 0; every other request with the
// completion code alone. The exchanges the options name fail: they are
// answered with an error completion code, which the board's KCS transport
// reports as EFI_DEVICE_ERROR without touching the caller's buffer.
//
// Options: "log=PATH [table=BUS:BAY:SLOT[,...]] [fail=N[,...]]", numbers in C
// notation; exchanges are numbered from 1 in the order they reach the BMC.
//
extern "C" {
#include <OpenIPMI/mcserv.h>
#include <OpenIPMI/serv.h>
}

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

constexpr unsigned char kNetFnOemStorage = 0x30;
constexpr unsigned char kCmdOemStorageMapping = 0xD5;

constexpr unsigned char kSubCmdGetSystemStorageMapping = 0x37;

// Request layout: Operation, SubCommand, Length, 3 reserved, then the payload.
constexpr unsigned kSubCommandOffset = 1;
constexpr unsigned kGetBusOffset = 6;

// Answer to 0x37: completion code, zeros, the bay at byte 7 and the slot at
// byte 8.
constexpr unsigned kGetResponseSize = 9;
constexpr unsigned kGetResponseBay = 7;
constexpr unsigned kGetResponseSlot = 8;

constexpr unsigned char kCcOk = 0x00;
constexpr unsigned char kCcUnspecifiedError = 0xFF;

struct BaySlot {
  unsigned char bay;
  unsigned char slot;
};

struct HandlerState {
  FILE *log = nullptr;
  std::array<std::optional<BaySlot>, 256> table;  // from the options, by bus
  std::set<unsigned long> fail;                   // exchange numbers to fail
  unsigned long exchanges = 0;
};

HandlerState gState;

void Record(const msg_t *msg) {
  if (gState.log == nullptr) {
    return;
  }
  std::fprintf(gState.log, "netfn=0x%02x cmd=0x%02x data=", msg->netfn, msg->cmd);
  for (unsigned i = 0; i < msg->len; i++) {
    std::fprintf(gState.log, "%02x", msg->data[i]);
  }
  std::fprintf(gState.log, "\n");
  std::fflush(gState.log);
}

void HandleStorageMapping(lmc_data_t *mc, msg_t *msg, unsigned char *rdata, unsigned int *rdata_len, void *cb_data) {
  Record(msg);
  *rdata_len = 1;
  if (gState.fail.count(++gState.exchanges) != 0) {
    rdata[0] = kCcUnspecifiedError;
    return;
  }
  rdata[0] = kCcOk;
  if (msg->len > kGetBusOffset && msg->data[kSubCommandOffset] == kSubCmdGetSystemStorageMapping) {
    const std::optional<BaySlot> &answer = gState.table[msg->data[kGetBusOffset]];
    std::memset(rdata, 0, kGetResponseSize);
    rdata[kGetResponseBay] = answer ? answer->bay : 0;
    rdata[kGetResponseSlot] = answer ? answer->slot : 0;
    *rdata_len = kGetResponseSize;
  }
}

// Reads "BUS:BAY:SLOT,..." into the answer table; false on a malformed row.
bool ParseTable(const std::string &text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    unsigned bus, bay, slot;
    const std::string row = text.substr(at, end - at);
    if (std::sscanf(row.c_str(), "%i:%i:%i", &bus, &bay, &slot) != 3 || bus > 0xFF || bay > 0xFF || slot > 0xFF) {
      std::fprintf(stderr, "storage-mapping handler: bad table row '%s'\n", row.c_str());
      return false;
    }
    gState.table[bus] = BaySlot{static_cast<unsigned char>(bay), static_cast<unsigned char>(slot)};
    at = end + 1;
  }
  return true;
}

// Reads "N,..." into the exchanges to fail; false on a malformed number.
bool ParseFail(const std::string &text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string number = text.substr(at, end - at);
    char *stop = nullptr;
    unsigned long exchange = std::strtoul(number.c_str(), &stop, 0);
    if (number.empty() || *stop != '\0' || exchange == 0) {
      std::fprintf(stderr, "storage-mapping handler: bad exchange number '%s'\n", number.c_str());
      return false;
    }
    gState.fail.insert(exchange);
    at = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int ipmi_sim_module_print_version(sys_data_t *sys, char *options) {
  std::printf("OEM storage-mapping handler 1.0\n");
  return 0;
}

extern "C" int ipmi_sim_module_init(sys_data_t *sys, const char *options) {
  std::string logPath;
  std::string text = options != nullptr ? options : "";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string word = text.substr(at, end - at);
    if (word.rfind("log=", 0) == 0) {
      logPath = word.substr(4);
    } else if (word.rfind("table=", 0) == 0) {
      if (!ParseTable(word.substr(6))) {
        return EINVAL;
      }
    } else if (word.rfind("fail=", 0) == 0) {
      if (!ParseFail(word.substr(5))) {
        return EINVAL;
      }
    } else if (!word.empty()) {
      std::fprintf(stderr, "storage-mapping handler: unknown option '%s'\n", word.c_str());
      return EINVAL;
    }
    at = end + 1;
  }
  if (!logPath.empty()) {
    gState.log = std::fopen(logPath.c_str(), "w");
    if (gState.log == nullptr) {
      std::perror(logPath.c_str());
      return errno;
    }
  }
  return ipmi_emu_register_cmd_handler(kNetFnOemStorage, kCmdOemStorageMapping, HandleStorageMapping, nullptr);
}
