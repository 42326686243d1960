//
// Handler module for the BMC simulator: the OEM storage-mapping command
// (NetFn 0x30, command 0xD5). Every request is appended, as hex bytes, to the
// file named by the module options, so that a test can compare what reached
// the BMC byte for byte. Get System Storage Mapping (sub-command 0x37) is
// answered from what Set Drive Slot Bus Map (0x54) reported for the bus, else
// from the table in the options.
//
// Options: "log=PATH [table=BUS:BAY:SLOT[,BUS:BAY:SLOT...]]", numbers in C notation.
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
#include <string>

namespace {

constexpr unsigned char kNetFnOemStorage = 0x30;
constexpr unsigned char kCmdOemStorageMapping = 0xD5;

constexpr unsigned char kSubCmdSetDriveMapQuery = 0x35;
constexpr unsigned char kSubCmdGetSystemStorageMapping = 0x37;
constexpr unsigned char kSubCmdSetDriveSlotBusMap = 0x54;

// Request layout: Operation, SubCommand, Length, 3 reserved, then the payload.
constexpr unsigned kHeaderSize = 6;
constexpr unsigned kSubCommandOffset = 1;
constexpr unsigned kGetBusOffset = kHeaderSize;
constexpr unsigned kSlotBusBayOffset = kHeaderSize + 2;
constexpr unsigned kSlotBusFirstElement = kHeaderSize + 3;
constexpr unsigned kSlotBusElements = 24;
constexpr unsigned char kSlotValidBit = 0x80;
constexpr unsigned char kSlotNumberMask = 0x7F;

// Response of 0x37: completion code, echo of the sub-command and the bus,
// bay at byte 7 and slot at byte 8, 11 bytes in all.
constexpr unsigned kGetResponseSize = 11;
constexpr unsigned kGetResponseSubCommand = 1;
constexpr unsigned kGetResponseBus = 6;
constexpr unsigned kGetResponseBay = 7;
constexpr unsigned kGetResponseSlot = 8;

constexpr unsigned char kCcOk = 0x00;
constexpr unsigned char kCcRequestDataLengthInvalid = 0xC7;
constexpr unsigned char kCcInvalidDataField = 0xCC;
constexpr unsigned char kCcRequestedDataNotPresent = 0xCB;

struct BaySlot {
  unsigned char bay;
  unsigned char slot;
};

struct HandlerState {
  FILE *log = nullptr;
  std::array<std::optional<BaySlot>, 256> learned;  // from 0x54, by bus
  std::array<std::optional<BaySlot>, 256> table;    // from the options, by bus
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

void LearnSlotBusMap(const msg_t *msg) {
  const unsigned char bay = msg->data[kSlotBusBayOffset];
  for (unsigned k = 0; k < kSlotBusElements; k++) {
    const unsigned at = kSlotBusFirstElement + 2 * k;
    if (at + 1 >= msg->len) {
      break;
    }
    const unsigned char slotByte = msg->data[at + 1];
    if ((slotByte & kSlotValidBit) != 0) {
      gState.learned[msg->data[at]] = BaySlot{bay, static_cast<unsigned char>(slotByte & kSlotNumberMask)};
    }
  }
}

void AnswerGet(const msg_t *msg, unsigned char *rdata, unsigned int *rdata_len) {
  const unsigned char bus = msg->data[kGetBusOffset];
  std::optional<BaySlot> answer = gState.learned[bus] ? gState.learned[bus] : gState.table[bus];
  std::memset(rdata, 0, kGetResponseSize);
  rdata[0] = answer ? kCcOk : kCcRequestedDataNotPresent;
  rdata[kGetResponseSubCommand] = kSubCmdGetSystemStorageMapping;
  rdata[kGetResponseBus] = bus;
  if (answer) {
    rdata[kGetResponseBay] = answer->bay;
    rdata[kGetResponseSlot] = answer->slot;
  }
  *rdata_len = kGetResponseSize;
}

void HandleStorageMapping(lmc_data_t *mc, msg_t *msg, unsigned char *rdata, unsigned int *rdata_len, void *cb_data) {
  Record(msg);
  *rdata_len = 1;
  if (msg->len <= kHeaderSize) {
    rdata[0] = kCcRequestDataLengthInvalid;
    return;
  }
  switch (msg->data[kSubCommandOffset]) {
    case kSubCmdSetDriveSlotBusMap:
      if (msg->len <= kSlotBusBayOffset) {
        rdata[0] = kCcRequestDataLengthInvalid;
        return;
      }
      LearnSlotBusMap(msg);
      rdata[0] = kCcOk;
      return;
    case kSubCmdSetDriveMapQuery:
      rdata[0] = kCcOk;
      return;
    case kSubCmdGetSystemStorageMapping:
      AnswerGet(msg, rdata, rdata_len);
      return;
    default:
      rdata[0] = kCcInvalidDataField;
      return;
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
