// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The legacy path as the BMC and the ports see it: the drive list made from
// the map, and the connector walk's 0x35 / 0x37 exchanges, its log lines and
// the Physical Slot Numbers it writes from the BMC's answers.
#include "BmcPathFixture.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bmcpath {
namespace {

// The BMC answers bus 0x10 + i with kAnswers[i % 5]; each pair's Physical
// Slot Number is known independently of the driver.
struct Answer {
  // Each row gives the bay and slot the BMC reports for a bus, and the number the test then
  // expects in that port's Slot Capabilities.
  uint8_t bay;
  uint8_t slot;
  uint32_t physicalSlot;
};
// The pairs fit one layout: the slot's low five bits, bay bits 0 and 1 at bits 5 and 6, bit 7
// always set, and bay bit 2 at bit 8. Bay 5, slot 3 thus gives 0x100 + 0x80 + 0x20 + 3 = 0x1A3.
// Pairs are spread so that a bay bit put in the wrong place changes at least one value.
constexpr Answer kAnswers[] = {{0, 0, 0x080}, {1, 2, 0x0A2}, {2, 0, 0x0C0}, {5, 3, 0x1A3}, {7, 31, 0x1FF}};
constexpr uint32_t kBayZeroSlotZero = 0x080;

// The table repeats every five ports, so boards larger than the table still have a known answer:
// port 7 uses row 2, which is bay 2, slot 0 and 0x0C0.
const Answer& AnswerFor(size_t port) { return kAnswers[port % 5]; }

// The mapping is keyed by the bus number in decimal text, so port 0 on bus 0x10 is stored under
// "16". Every port of the board gets an answer, which means a port left unwritten was skipped by
// the driver and not by the BMC.
nlohmann::json AnsweringBoard(size_t ports) {
  nlohmann::json scenario = PortsScenario(ports);
  nlohmann::json mapping = nlohmann::json::object();
  for (size_t i = 0; i < ports; i++) {
    mapping[std::to_string(BusOf(i))] = {{"bay", AnswerFor(i).bay}, {"slot", AnswerFor(i).slot}};
  }
  scenario["bmc"]["storageMapping"] = mapping;
  return scenario;
}

// The defaults let a test write just {port} for a valid entry with slot number 0; tests about
// invalid entries or logged slot numbers spell out the rest.
struct HandEntry {
  size_t port;
  uint8_t valid = 1;
  uint8_t dspSlotNum = 0;
};

// The entry count the driver sees is taken from the size of this vector, so a connector with no
// entries is expressed by leaving it empty.
struct HandConnector {
  uint8_t num;
  uint8_t type;
  std::vector<HandEntry> entries;
};

// An ACTIVE_NVME_LIST built by hand; entry e of the list is the e-th entry
// over all connectors, on bus 0x10 + port with that port's PCI I/O.
class HandList {
 public:
  // Entries of all connectors are flattened into one array in connector order, and the driver must
  // find each connector's share from the per-connector counts. With connectors of 3 and 2 entries,
  // the second one starts at index 3. The optional drive count replaces the true total, so a list
  // can claim fewer entries than it has in memory.
  HandList(const std::vector<HandConnector>& connectors, const std::vector<EFI_PCI_IO_PROTOCOL*>& ports,
           std::optional<uint8_t> driveCount = std::nullopt) {
    for (const HandConnector& c : connectors) {
      connectors_.push_back({c.num, static_cast<uint8_t>(c.entries.size()), c.type, 0});
      for (const HandEntry& e : c.entries) {
        // The at() call throws if an entry names a port outside the given vector, so a mistyped
        // case stops here and does not hand the driver a stray pointer.
        entries_.push_back({BusOf(e.port), ports.at(e.port), e.valid});
        dspSlotNums_.push_back(e.dspSlotNum);
      }
    }
    list_.ConnectorCount = static_cast<uint8_t>(connectors_.size());
    // The array pointers are taken only after the loops, because push_back may move a vector's
    // storage. They point into this object's own vectors, so the HandList must outlive every use
    // of the list it hands out.
    list_.Connectors = connectors_.data();
    list_.DriveCount = driveCount.value_or(static_cast<uint8_t>(entries_.size()));
    list_.Entries = entries_.data();
    list_.DspSlotNums = dspSlotNums_.data();
  }
  ACTIVE_NVME_LIST* get() { return &list_; }

 private:
  std::vector<ACTIVE_NVME_CONNECTOR> connectors_;
  std::vector<ACTIVE_NVME_ENTRY> entries_;
  std::vector<uint8_t> dspSlotNums_;
  ACTIVE_NVME_LIST list_{};
};

// One expected Set / Get cycle: the connector byte of the 0x35 message and
// the ports whose buses it names, in order.
struct Cycle {
  // The byte combines connector number and type: connector 1 of type 0 is expected as 0x01,
  // connector 9 of type 1 as 0x89.
  uint8_t connectorByte;
  std::vector<size_t> ports;
};

// Builds the full request sequence in the order the BMC must receive it: one Set message for the
// cycle, then one Get for each bus it named, before the next cycle starts. The cycle {0x01, {0,
// 2}} becomes three requests: a Set naming buses 0x10 and 0x12, a Get for 0x10 and a Get for 0x12.
// Comparing the whole vector therefore also catches Gets that are postponed or reordered.
std::vector<Bytes> CycleRequests(const std::vector<Cycle>& cycles) {
  std::vector<Bytes> requests;
  for (const Cycle& cycle : cycles) {
    std::vector<uint8_t> buses;
    for (size_t port : cycle.ports) {
      buses.push_back(BusOf(port));
    }
    requests.push_back(SetDriveMapQueryRequest(cycle.connectorByte, buses));
    for (uint8_t bus : buses) {
      requests.push_back(GetSystemStorageMappingRequest(bus));
    }
  }
  return requests;
}

// The end is exclusive, so Range(12, 24) yields the twelve ports 12 to 23, and adjacent cycles can
// share a boundary without overlap. It is empty when first is not below end.
std::vector<size_t> Range(size_t first, size_t end) {
  std::vector<size_t> ports;
  for (size_t i = first; i < end; i++) {
    ports.push_back(i);
  }
  return ports;
}

std::vector<HandEntry> ValidEntries(const std::vector<size_t>& ports) {
  std::vector<HandEntry> entries;
  for (size_t port : ports) {
    // Only the port is given, so the entry takes the defaults: valid, with slot number 0.
    entries.push_back({port});
  }
  return entries;
}

// Filters a log down to the lines a test cares about while keeping their order, so sequence can
// still be checked without listing every line.
std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    for (const std::string& prefix : prefixes) {
      // Searching backwards from position 0 can match only at the start of the line, so a prefix
      // that occurs later in the text does not count.
      if (line.rfind(prefix, 0) == 0) {
        kept.push_back(line);
        // Without this break, a line that matches two prefixes would be kept twice.
        break;
      }
    }
  }
  return kept;
}

class LegacyPathTest : public BmcPathTest {
 protected:
  // Element i is the PCI I/O of port i, which is the indexing HandList and FourPortMap rely on.
  // The tests call it after SetUpBoard.
  std::vector<EFI_PCI_IO_PROTOCOL*> Ports(size_t count) {
    std::vector<EFI_PCI_IO_PROTOCOL*> ports;
    for (size_t i = 0; i < count; i++) {
      ports.push_back(Port(i));
    }
    return ports;
  }

  // Every listed port holds its BMC answer; every other port of the board
  // was not written.
  void ExpectPhysicalSlots(size_t boardPorts, const std::vector<size_t>& answered,
                           const std::vector<size_t>& zeroed = {}) {
    // The loop covers the whole board and not just the listed ports, so a number written to the
    // wrong port fails the test too.
    for (size_t port = 0; port < boardPorts; port++) {
      SCOPED_TRACE(testing::Message() << "rp" << port);
      uint32_t expected = 0;
      if (std::find(answered.begin(), answered.end(), port) != answered.end()) {
        expected = AnswerFor(port).physicalSlot;
      }
      // This check comes second, so a port in both lists is expected to hold the zeroed value.
      // That value is 0x080 and not 0, because bay 0, slot 0 is still composed and written. For
      // ports whose BMC answer is itself bay 0, slot 0, both lists expect the same number.
      if (std::find(zeroed.begin(), zeroed.end(), port) != zeroed.end()) {
        expected = kBayZeroSlotZero;
      }
      EXPECT_EQ(PhysicalSlotOf(SlotCapabilities(port)), expected);
    }
  }
};

TEST_F(LegacyPathTest, TwoConnectorsSendTheirValidEntriesAndWriteTheAnswers) {
  SetUpBoard(AnsweringBoard(5));
  // Entry 1 is the only invalid one, placed between two valid ones, so the first message must
  // close the gap and name just buses 16 and 18. The five slot numbers differ from each other,
  // which shows in the log whether each bus is paired with its own number.
  HandList list({{1, 0, {{0, 1, 7}, {1, 0, 8}, {2, 1, 9}}}, {0x85, 3, {{3, 1, 10}, {4, 1, 11}}}}, Ports(5));

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), EFI_SUCCESS);

  EXPECT_EQ(Requests(), CycleRequests({{0x01, {0, 2}}, {0x85, {3, 4}}}));
  // DspCount is the number of valid entries in the cycle, while BusCount runs on across connectors
  // and includes invalid entries: it is 3 after the first connector and 5 after the second. The
  // invalid entry on bus 17 is logged while walking but does not appear in the Set lines.
  // Connector 0x85 is logged unmasked as 133.
  const std::vector<std::string> expectedLog = {
      "EntriesPerConnector = 3 \n",
      "ConnectorCount = 2 \n",
      "ValidEntry status = 1 \n",
      "Busnum = 16 \n",
      "ValidEntry status = 0 \n",
      "Busnum = 17 \n",
      "ValidEntry status = 1 \n",
      "Busnum = 18 \n",
      "DspCount = 2 \n",
      "BusCount = 3 \n",
      "ConnectorNum = 1 \n",
      "ConnectorType = 0 \n",
      "Enter SetBayAndSlotToBrovik\n",
      "SetBayAndSlotToBrovik: Bus 16, DspSlotNum 7\n",
      "SetBayAndSlotToBrovik: Bus 18, DspSlotNum 9\n",
      "Index = 2 \n",
      "SkipEntryCount = 0 \n",
      " Exit SetBayAndSlotToBrovik\n",
      "GetBayAndSlotIdFromBrovik: BayID = 0, SlotID = 0\n",
      "GetBayAndSlotIdFromBrovik: BayID = 2, SlotID = 0\n",
      "Enter OverridePhysicalSlotId\n",
      "EntriesPerConnector = 2 \n",
      "ConnectorCount = 2 \n",
      "ValidEntry status = 1 \n",
      "Busnum = 19 \n",
      "ValidEntry status = 1 \n",
      "Busnum = 20 \n",
      "DspCount = 2 \n",
      "BusCount = 5 \n",
      "ConnectorNum = 133 \n",
      "ConnectorType = 3 \n",
      "Enter SetBayAndSlotToBrovik\n",
      "SetBayAndSlotToBrovik: Bus 19, DspSlotNum 10\n",
      "SetBayAndSlotToBrovik: Bus 20, DspSlotNum 11\n",
      "Index = 2 \n",
      "SkipEntryCount = 0 \n",
      " Exit SetBayAndSlotToBrovik\n",
      "GetBayAndSlotIdFromBrovik: BayID = 5, SlotID = 3\n",
      "GetBayAndSlotIdFromBrovik: BayID = 7, SlotID = 31\n",
      "Enter OverridePhysicalSlotId\n",
  };
  EXPECT_EQ(LogSinceSetUp(DEBUG_INFO), expectedLog);
  EXPECT_TRUE(LogSinceSetUp(DEBUG_ERROR).empty());
  // Port 1 is left out because its entry is invalid, so its Physical Slot Number must still be 0.
  ExpectPhysicalSlots(5, {0, 2, 3, 4});
  ExpectNothingLeft();
}

// The cycles list what the connectors with valid entries must send, and noDspLines holds the one
// log line expected for each connector that has none.
struct EmptyConnectorCase {
  const char* name;
  std::vector<HandConnector> connectors;
  std::vector<Cycle> cycles;
  std::vector<std::string> noDspLines;
};

// Case names stand for the cases in test names.
void PrintTo(const EmptyConnectorCase& c, std::ostream* os) { *os << c.name; }

class LegacyEmptyConnectorTest : public LegacyPathTest, public testing::WithParamInterface<EmptyConnectorCase> {};

TEST_P(LegacyEmptyConnectorTest, ConnectorsWithoutValidEntriesSendNothing) {
  const EmptyConnectorCase& c = GetParam();
  SetUpBoard(AnsweringBoard(3));
  // The board has three ports, so the cases may only name ports 0 to 2.
  HandList list(c.connectors, Ports(3));

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), EFI_SUCCESS);

  EXPECT_EQ(Requests(), CycleRequests(c.cycles));
  EXPECT_EQ(StartingWith(LogSinceSetUp(DEBUG_INFO), {"No DSP's"}), c.noDspLines);
}

// In InvalidThenValid, connector 4 uses up entries 0 and 1 without sending anything, and connector
// 6 must still start at entry 2 and name bus 0x12. If skipped entries were not counted, it would
// pick up connector 4's entries. EmptyThenValid covers a connector that has no entries at all,
// which is reported the same way. The name function supplies test names, which must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, LegacyEmptyConnectorTest,
    testing::Values(EmptyConnectorCase{"InvalidThenValid",
                                       {{4, 0, {{0, 0}, {1, 0}}}, {6, 1, {{2}}}},
                                       {{0x86, {2}}},
                                       {"No DSP's for Connector 4 \n"}},
                    EmptyConnectorCase{"AllInvalid",
                                       {{4, 0, {{0, 0}}}, {5, 0, {{1, 0}}}},
                                       {},
                                       {"No DSP's for Connector 4 \n", "No DSP's for Connector 5 \n"}},
                    EmptyConnectorCase{"EmptyThenValid", {{2, 0, {}}, {3, 0, {{0}}}}, {{0x03, {0}}},
                                       {"No DSP's for Connector 2 \n"}},
                    // The connector number keeps its seven bits, bit 6 among them.
                    EmptyConnectorCase{"InvalidThenValidWithBit6",
                                       {{0x44, 0, {{0, 0}}}, {0x45, 0, {{1}}}},
                                       {{0x45, {1}}},
                                       {"No DSP's for Connector 68 \n"}}),
    [](const testing::TestParamInfo<EmptyConnectorCase>& info) { return std::string(info.param.name); });

TEST_F(LegacyPathTest, MoreThanTwelveValidEntriesRunInWholeCyclesOfAtMostTwelve) {
  SetUpBoard(AnsweringBoard(15));
  std::vector<HandEntry> entries = ValidEntries(Range(0, 15));
  // One invalid entry early in the list leaves 14 valid ones and makes entry index and valid count
  // differ, so a cycle cut by index instead of by valid count would be noticed.
  entries[3].valid = 0;
  HandList list({{9, 1, entries}}, Ports(15));

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), EFI_SUCCESS);

  std::vector<size_t> firstTwelve = {0, 1, 2};
  // Ports 4 to 12 are nine entries, which with 0, 1 and 2 fill the first cycle of twelve.
  for (size_t port : Range(4, 13)) {
    firstTwelve.push_back(port);
  }
  EXPECT_EQ(Requests(), CycleRequests({{0x89, firstTwelve}, {0x89, {13, 14}}}));
  // The 13th valid entry (entry 13) is walked before the first cycle runs,
  // and the cycle logs the running index at that moment.
  const std::vector<std::string> counters =
      StartingWith(LogSinceSetUp(DEBUG_INFO), {"EntriesPerConnector", "ConnectorCount", "DspCount", "BusCount"});
  EXPECT_EQ(counters, (std::vector<std::string>{"EntriesPerConnector = 15 \n", "ConnectorCount = 1 \n",
                                                "DspCount = 12 \n", "BusCount = 13 \n", "DspCount = 2 \n",
                                                "BusCount = 15 \n"}));
  const std::vector<std::string> walk = StartingWith(LogSinceSetUp(DEBUG_INFO), {"ValidEntry status", "DspCount"});
  // Fifteen status lines plus two DspCount lines make 17. The check is fatal because the next line
  // indexes into the vector.
  ASSERT_EQ(walk.size(), 17u);
  // Entries 0 to 13 take indexes 0 to 13, so the first cycle's count comes at 14, ahead of the
  // status line for entry 14.
  EXPECT_EQ(walk[14], "DspCount = 12 \n");
  std::vector<size_t> answered = Range(0, 15);
  // Range starts at 0, so position and port number agree and this removes port 3, the invalid
  // entry.
  answered.erase(answered.begin() + 3);
  ExpectPhysicalSlots(15, answered);
}

// Runs list building and the connector walk together at the largest accepted map size. Fifty ports
// are sent as four cycles of twelve and one of two, all with connector byte 0x80, since the list
// built from a map has the single connector 0 of type 1.
TEST_F(LegacyPathTest, FiftyDrivePortsFromTheMapAreAllSentAndWritten) {
  nlohmann::json scenario = AnsweringBoard(MAX_NVME_MAP_ENTRIES);
  scenario["dpiNvme"] = {{"swizzle", "identity"}};
  SetUpBoard(scenario);
  // Bay and Slot stay zero in every record, so the varied numbers checked at the end can only come
  // from the BMC's answers.
  std::vector<NVME_DRIVE_PORT_ENTRY> table(MAX_NVME_MAP_ENTRIES);
  for (size_t i = 0; i < table.size(); i++) {
    table[i].Bus = BusOf(i);
    table[i].PciIo = Port(i);
  }
  NVME_BUS_BAY_SLOT_MAP map{};
  map.DrivePortCount = table.size();
  map.DrivePorts = table.data();
  ACTIVE_NVME_LIST* list = nullptr;
  // This is fatal on failure because the list is used and freed below.
  ASSERT_EQ(PopulateActiveNvmeList(&map, &list), EFI_SUCCESS);

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list, Transport()), EFI_SUCCESS);

  EXPECT_EQ(Requests(), CycleRequests({{0x80, Range(0, 12)},
                                       {0x80, Range(12, 24)},
                                       {0x80, Range(24, 36)},
                                       {0x80, Range(36, 48)},
                                       {0x80, Range(48, 50)}}));
  ExpectPhysicalSlots(MAX_NVME_MAP_ENTRIES, Range(0, MAX_NVME_MAP_ENTRIES));
  // The caller owns the populated list and frees it before the final check for leftovers.
  FreeActiveNvmeList(list);
  ExpectNothingLeft();
}

TEST_F(LegacyPathTest, WalkReadsNoEntryBeyondTheListsDriveCount) {
  SetUpBoard(AnsweringBoard(7));
  // Seven entries stand in memory, but the list says it has four.
  HandList list({{1, 0, ValidEntries({0, 1, 2})}, {2, 0, ValidEntries({3, 4, 5})}, {3, 0, ValidEntries({6})}},
                Ports(7), 4);

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), EFI_SUCCESS);

  // Connector 1 takes entries 0 to 2, and connector 2 gets only entry 3 before the count of four
  // is reached. Connector 3 is never started, which is why just two EntriesPerConnector lines are
  // expected. The cut is reported by one error line, yet the call returns success.
  EXPECT_EQ(Requests(), CycleRequests({{0x01, {0, 1, 2}}, {0x02, {3}}}));
  EXPECT_EQ(LogSinceSetUp(DEBUG_ERROR).size(), 1u);
  EXPECT_EQ(StartingWith(LogSinceSetUp(DEBUG_INFO), {"EntriesPerConnector"}).size(), 2u);
  ExpectPhysicalSlots(7, {0, 1, 2, 3});
}

// A true flag means that part is supplied. Each case withholds exactly one part, so the refusal
// can be traced to it.
struct RefusedListCase {
  const char* name;
  bool list;
  bool connectors;
  bool entries;
};

// Case names stand for the cases in test names.
void PrintTo(const RefusedListCase& c, std::ostream* os) { *os << c.name; }

class LegacyRefusedListTest : public LegacyPathTest, public testing::WithParamInterface<RefusedListCase> {};

TEST_P(LegacyRefusedListTest, ListsWithoutTheirArraysAreRefusedBeforeAnythingIsRead) {
  const RefusedListCase& c = GetParam();
  SetUpBoard(AnsweringBoard(1));
  // The list is complete and usable at first, so the pointer cleared below is the only reason for
  // the refusal.
  HandList hand({{1, 0, {{0}}}}, Ports(1));
  ACTIVE_NVME_LIST* list = hand.get();
  if (!c.connectors) {
    list->Connectors = nullptr;
  }
  if (!c.entries) {
    list->Entries = nullptr;
  }

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(c.list ? list : nullptr, Transport()), EFI_INVALID_PARAMETER);

  EXPECT_TRUE(Trace().ipmi.empty());
  EXPECT_EQ(LogSinceSetUp(DEBUG_ERROR).size(), 1u);
  // An ordinary walk logs its counters at this level, so an empty log shows that the refusal came
  // before the walk began.
  EXPECT_TRUE(LogSinceSetUp(DEBUG_INFO).empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, LegacyRefusedListTest,
                         testing::Values(RefusedListCase{"NoList", false, true, true},
                                         RefusedListCase{"NoConnectors", true, false, true},
                                         RefusedListCase{"NoEntries", true, true, false}),
                         [](const testing::TestParamInfo<RefusedListCase>& info) { return std::string(info.param.name); });

// Unlike the connector and entry arrays, the slot number array is optional. The list is first
// built with 5 and 6, so the zeros in the log come from the missing array and not from the data.
TEST_F(LegacyPathTest, MissingDspSlotNumbersReadAsZero) {
  SetUpBoard(AnsweringBoard(2));
  HandList hand({{1, 0, {{0, 1, 5}, {1, 1, 6}}}}, Ports(2));
  hand.get()->DspSlotNums = nullptr;

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(hand.get(), Transport()), EFI_SUCCESS);

  EXPECT_EQ(StartingWith(LogSinceSetUp(DEBUG_INFO), {"SetBayAndSlotToBrovik: Bus"}),
            (std::vector<std::string>{"SetBayAndSlotToBrovik: Bus 16, DspSlotNum 0\n",
                                      "SetBayAndSlotToBrovik: Bus 17, DspSlotNum 0\n"}));
}

// Both strings are compared as whole log lines, so the wording, the status text and the final
// newline all matter.
const char kSetFailed[] =
    "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveMappingQuery returned error with Status = Device Error\n";
const char kGetFailed[] =
    "SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdGetDriveMappingQuery returned error with Status = Device Error\n";

struct FailureCase {
  const char* name;
  // Exchanges count from 1 in sending order. With one connector and two ports, 1 is the Set, 2 the
  // Get for port 0 and 3 the Get for port 1.
  std::vector<int> failExchanges;
  EFI_STATUS status;
  std::vector<std::string> errors;
  std::vector<size_t> answered;
  std::vector<size_t> zeroed;  // a failed Get that left the response untouched
};

// Case names stand for the cases in test names.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LegacyFailureTest : public LegacyPathTest, public testing::WithParamInterface<FailureCase> {};

// The same three requests are expected in every case, so neither a failed Set nor a failed Get may
// cut the sequence short.
TEST_P(LegacyFailureTest, FailedExchangesAreLoggedAndTheWalkGoesOn) {
  const FailureCase& c = GetParam();
  nlohmann::json scenario = AnsweringBoard(2);
  scenario["bmc"]["failExchanges"] = c.failExchanges;
  SetUpBoard(scenario);
  HandList list({{1, 0, ValidEntries({0, 1})}}, Ports(2));

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), c.status);

  EXPECT_EQ(Requests(), CycleRequests({{0x01, {0, 1}}}));
  EXPECT_EQ(LogSinceSetUp(DEBUG_ERROR), c.errors);
  ExpectPhysicalSlots(2, c.answered, c.zeroed);
  ExpectNothingLeft();
}

// The returned status follows the last Get. A failed Set is logged but does not change the result,
// and a failed first Get is hidden by the second one's success, with no error line. When both Gets
// fail, the error is logged once and not once per port.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, LegacyFailureTest,
    testing::Values(FailureCase{"SetFails", {1}, EFI_SUCCESS, {kSetFailed}, {0, 1}, {}},
                    FailureCase{"EveryGetFails", {2, 3}, EFI_DEVICE_ERROR, {kGetFailed}, {}, {0, 1}},
                    FailureCase{"FirstGetFails", {2}, EFI_SUCCESS, {}, {1}, {0}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A map of four drive ports rp0..rp3, all in bay 6.
class FourPortMap {
 public:
  // The table gets its final size in the initializer and is not resized afterwards, so the pointer
  // stored in the map stays valid for the life of this object.
  explicit FourPortMap(const std::vector<EFI_PCI_IO_PROTOCOL*>& ports) : table_(ports.size()) {
    for (size_t i = 0; i < table_.size(); i++) {
      table_[i].Bus = BusOf(i);
      table_[i].PciIo = ports[i];
      table_[i].Bay = 6;
      table_[i].Slot = static_cast<uint8_t>(i);
    }
    map_.DrivePortCount = table_.size();
    map_.DrivePorts = table_.data();
  }
  NVME_BUS_BAY_SLOT_MAP* get() { return &map_; }

 private:
  std::vector<NVME_DRIVE_PORT_ENTRY> table_;
  NVME_BUS_BAY_SLOT_MAP map_{};
};

struct SwizzleCase {
  const char* name;
  const char* dpiNvme;  // JSON, or nullptr: the protocol is not installed
  EFI_STATUS status;
  // Entry i must carry both the bus and the PCI I/O of port order[i], so swapping one without the
  // other fails.
  std::vector<size_t> order;  // ports of the entries, in list order
  uint8_t firstValid;
};

// Case names stand for the cases in test names.
void PrintTo(const SwizzleCase& c, std::ostream* os) { *os << c.name; }

class LegacyListFromMapTest : public LegacyPathTest, public testing::WithParamInterface<SwizzleCase> {};

TEST_P(LegacyListFromMapTest, ListHoldsOneConnectorInSwizzledOrder) {
  const SwizzleCase& c = GetParam();
  nlohmann::json scenario = PortsScenario(4);
  if (c.dpiNvme != nullptr) {
    scenario["dpiNvme"] = nlohmann::json::parse(c.dpiNvme);
  }
  SetUpBoard(scenario);
  FourPortMap map(Ports(4));
  ACTIVE_NVME_LIST* list = nullptr;

  EXPECT_EQ(PopulateActiveNvmeList(map.get(), &list), c.status);

  // A list is expected even when the status is an error: if the swizzle fails or its protocol is
  // absent, the entries stay in map order. The caller therefore has to free the list in those
  // cases too.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ConnectorCount, 1);
  EXPECT_EQ(list->DriveCount, 4);
  // Packed fields are copied out before gtest takes references to them.
  ACTIVE_NVME_CONNECTOR* connectors = list->Connectors;
  ACTIVE_NVME_ENTRY* entries = list->Entries;
  uint8_t* dspSlotNums = list->DspSlotNums;
  ASSERT_NE(connectors, nullptr);
  ASSERT_NE(entries, nullptr);
  ASSERT_NE(dspSlotNums, nullptr);
  EXPECT_EQ(connectors[0].ConnectorNum, 0);
  EXPECT_EQ(connectors[0].EntriesPerConnector, 4);
  EXPECT_EQ(connectors[0].ConnectorType, 1);
  EXPECT_EQ(UINT64{connectors[0].ConnectorContext}, 0u);
  for (size_t i = 0; i < c.order.size(); i++) {
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EFI_PCI_IO_PROTOCOL* pciIo = entries[i].PciIo;
    EXPECT_EQ(entries[i].Busnum, BusOf(c.order[i]));
    EXPECT_EQ(pciIo, Port(c.order[i]));
    // Only entry 0 can differ between cases; InvalidateFirst clears its valid flag and leaves the
    // others at 1.
    EXPECT_EQ(entries[i].ValidEntry, i == 0 ? c.firstValid : 1);
    // The map's slots run from 0 to 3, so zeros here show that they are not copied into the slot
    // number array.
    EXPECT_EQ(dspSlotNums[i], 0);
  }
  std::vector<std::string> expectedLog = {"PopulateActiveNvmeList Enter\n", "PopulateActiveNvmeList Exit\n"};
  if (c.dpiNvme == nullptr) {
    // The message must fall between the Enter and Exit lines. A swizzle that is found but fails
    // adds no line at this level.
    expectedLog.insert(expectedLog.begin() + 1, "Couldnt locate DPI NVMe, Swizzle failed \n");
  }
  EXPECT_EQ(LogSinceSetUp(DEBUG_INFO), expectedLog);
  FreeActiveNvmeList(list);
  ExpectNothingLeft();
}

// With Reverse, entry 0 must hold port 3 on bus 0x13 and entry 3 must hold port 0. The last two
// cases separate a swizzle that reports an error from a missing protocol by their status.
INSTANTIATE_TEST_SUITE_P(
    Swizzles, LegacyListFromMapTest,
    testing::Values(SwizzleCase{"Identity", R"({"swizzle": "identity"})", EFI_SUCCESS, {0, 1, 2, 3}, 1},
                    SwizzleCase{"Reverse", R"({"swizzle": "reverse"})", EFI_SUCCESS, {3, 2, 1, 0}, 1},
                    SwizzleCase{"InvalidateFirst", R"({"swizzle": "invalidateFirst"})", EFI_SUCCESS, {0, 1, 2, 3}, 0},
                    SwizzleCase{"SwizzleFails", R"({"swizzle": {"fail": "EFI_DEVICE_ERROR"}})", EFI_DEVICE_ERROR,
                                {0, 1, 2, 3}, 1},
                    SwizzleCase{"NoDpiNvme", nullptr, EFI_NOT_FOUND, {0, 1, 2, 3}, 1}),
    [](const testing::TestParamInfo<SwizzleCase>& info) { return std::string(info.param.name); });

class LegacyListAllocationTest : public LegacyPathTest, public testing::WithParamInterface<int> {};

// The parameter is the position, counted from 1, of the allocation that fails. Failing each in
// turn checks that the blocks obtained before it are released.
TEST_P(LegacyListAllocationTest, AFailedAllocationHandsOutNothingAndKeepsNothing) {
  nlohmann::json scenario = PortsScenario(4);
  scenario["dpiNvme"] = {{"swizzle", "identity"}};
  scenario["faults"] = {{"failAllocation", {GetParam()}}};
  SetUpBoard(scenario);
  FourPortMap map(Ports(4));
  // This non-null marker is only compared, never read through. It distinguishes an output left
  // alone from one that was set to null.
  ACTIVE_NVME_LIST* untouched = reinterpret_cast<ACTIVE_NVME_LIST*>(map.get());
  ACTIVE_NVME_LIST* list = untouched;

  EXPECT_EQ(PopulateActiveNvmeList(map.get(), &list), EFI_OUT_OF_RESOURCES);

  EXPECT_EQ(list, untouched);
  EXPECT_EQ(LogSinceSetUp(DEBUG_INFO), std::vector<std::string>{"PopulateActiveNvmeList Enter\n"});
  ExpectNothingLeft();
}

// The header, the connector, the entries and the slot numbers, in that order.
INSTANTIATE_TEST_SUITE_P(EachBlock, LegacyListAllocationTest, testing::Values(1, 2, 3, 4));

TEST_F(LegacyPathTest, MapsThatCannotBecomeAListAreRefused) {
  SetUpBoard(PortsScenario(0));
  // The table has one element more than the limit, so the oversized case is refused for its count
  // alone and the records it claims do exist.
  NVME_DRIVE_PORT_ENTRY table[MAX_NVME_MAP_ENTRIES + 1] = {};
  struct Case {
    const char* name;
    UINTN count;
    NVME_DRIVE_PORT_ENTRY* ports;
  };
  // Each case breaks one condition: a count of zero with a real table, a count of two without a
  // table, and a count just above the limit.
  const Case cases[] = {
      {"no drive port", 0, table}, {"no table", 2, nullptr}, {"more than the map holds", MAX_NVME_MAP_ENTRIES + 1, table}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NVME_BUS_BAY_SLOT_MAP map{};
    map.DrivePortCount = c.count;
    map.DrivePorts = c.ports;
    ACTIVE_NVME_LIST* untouched = reinterpret_cast<ACTIVE_NVME_LIST*>(&map);
    ACTIVE_NVME_LIST* list = untouched;

    EXPECT_EQ(PopulateActiveNvmeList(&map, &list), EFI_INVALID_PARAMETER);
    EXPECT_EQ(list, untouched);
  }
  EXPECT_TRUE(Trace().ipmi.empty());
  ExpectNothingLeft();
}

TEST_F(LegacyPathTest, AFailedAllocationInTheSetStepStillAsksTheBmc) {
  nlohmann::json scenario = AnsweringBoard(2);
  // The first allocation made during the walk belongs to the Set step, so its message is never
  // built or sent.
  scenario["faults"] = {{"failAllocation", {1}}};
  SetUpBoard(scenario);
  HandList list({{1, 0, ValidEntries({0, 1})}}, Ports(2));

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), EFI_SUCCESS);

  // CycleRequests cannot be used here because it puts a Set ahead of the Gets, and in this case
  // only the two Gets reach the BMC.
  EXPECT_EQ(Requests(), (std::vector<Bytes>{GetSystemStorageMappingRequest(BusOf(0)),
                                            GetSystemStorageMappingRequest(BusOf(1))}));
  EXPECT_EQ(LogSinceSetUp(DEBUG_ERROR),
            std::vector<std::string>{"SetPcieSsdBayAndSlotNumbersToBrovik: IpmiCmdSetDriveMappingQuery returned "
                                     "error with Status = Out of Resources\n"});
  ExpectPhysicalSlots(2, {0, 1});
  ExpectNothingLeft();
}

// A setting protocol that holds "ESISSDSettingCust1" = "Enabled". It has
// static storage: the setting library keeps the interface it located.
size_t gSettingReads = 0;

// The counter goes up before the name is checked, so a read of any other setting would also
// disturb the expected count. An unknown name leaves Size and Value as they were. On success the
// size is in bytes and includes the terminator, 16 for "Enabled", and each read returns its own
// pool copy.
EFI_STATUS EFIAPI EnabledSettingValue(PLATFORM_SETTING_PROTOCOL*, EFI_GUID*, CHAR16* Name, UINT16* Size,
                                      VOID** Value) {
  static const char16_t kEnabled[] = u"Enabled";
  gSettingReads++;
  if (host::Utf16(Name) != u"ESISSDSettingCust1") {
    return EFI_NOT_FOUND;
  }
  *Size = sizeof(kEnabled);
  *Value = AllocateCopyPool(sizeof(kEnabled), kEnabled);
  return EFI_SUCCESS;
}

PLATFORM_SETTING_PROTOCOL gEnabledSetting = {1, EnabledSettingValue};

TEST_F(LegacyPathTest, WithTheSettingEnabledTheAnsweredSlotsPassTheHook) {
  SetUpBoard(AnsweringBoard(2));
  EFI_HANDLE handle = nullptr;
  // A null handle asks the boot services to create a new one for the protocol.
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gPlatformSettingProtocolGuid, EFI_NATIVE_INTERFACE,
                                          &gEnabledSetting),
            EFI_SUCCESS);
  // The counter is global, so it is reset after the board is set up and just before the walk; only
  // the walk's own reads are counted.
  gSettingReads = 0;
  HandList list({{1, 0, ValidEntries({0, 1})}}, Ports(2));

  EXPECT_EQ(SetPcieSsdBayAndSlotNumbersToBrovikHelper(list.get(), Transport()), EFI_SUCCESS);

  // Read anew for every answer; the hook keeps the BMC's slot numbers.
  EXPECT_EQ(gSettingReads, 2u);
  ExpectPhysicalSlots(2, {0, 1});
  ExpectNothingLeft();
}

}  // namespace
}  // namespace bmcpath
