// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Parent and child relations from bus numbers, and the lspci-style drawing.
#include "Topology.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace sim {

namespace {

// Deeper than any real hierarchy; stops a scenario whose bus ranges loop.
constexpr size_t kMaxDepth = 32;

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02x", value & 0xFF);
  return text;
}

// Draws depth first: Bus starts a root, then List and Node call each other down the bridges. head
// is the text of the line so far, and cont is the prefix for lines below it; both must stay
// equally wide or the branches lose their alignment. onLine gathers the functions already on the
// unfinished line until Emit stores it. The topology and the leaf callback are held by reference
// and must outlive the drawer.
class Drawer {
 public:
  Drawer(const Topology& topology, const std::function<std::string(size_t)>& leaf) : topology_(topology), leaf_(leaf) {}

  std::vector<TreeLine> Draw() {
    auto roots = topology_.RootBuses();
    // A single root needs no branch. With several, the first opens the branch, the middle ones
    // continue it and the last closes it, after which cont is blank so no bar runs on below. No
    // roots gives no lines.
    if (roots.size() == 1) {
      Bus(roots[0], "-", " ");
    } else {
      for (size_t k = 0; k < roots.size(); k++) {
        bool last = k + 1 == roots.size();
        std::string head = k == 0 ? "-+-" : (last ? " \\-" : " +-");
        Bus(roots[k], head, last ? "   " : " | ");
      }
    }
    return lines_;
  }

 private:
  void Bus(std::pair<uint16_t, uint8_t> bus, const std::string& head, const std::string& cont) {
    char text[16];
    std::snprintf(text, sizeof(text), "[%04x:%02x]-", bus.first, bus.second);
    std::string start = head + text;
    // cont grows by the width of the bus label, ten characters for "[0000:00]-", so that later
    // lines start under its end.
    List(topology_.OnBus(bus.first, bus.second), start, cont + std::string(start.size() - head.size(), ' '), {}, 0);
  }

  void List(const std::vector<size_t>& items, const std::string& head, const std::string& cont,
            std::vector<std::pair<size_t, size_t>> onLine, size_t depth) {
    if (items.empty()) {
      Emit(head, onLine);
    } else if (items.size() == 1) {
      Node(items[0], head + "--", cont + "  ", onLine, depth);
    } else {
      for (size_t k = 0; k < items.size(); k++) {
        bool last = k + 1 == items.size();
        // The first sibling continues the parent's line and inherits its functions; each later one
        // starts a new line from cont with an empty list. After the last sibling cont gets blanks
        // instead of a bar, as nothing more hangs there.
        Node(items[k], (k == 0 ? head : cont) + (last ? "\\-" : "+-"), cont + (last ? "  " : "| "),
             k == 0 ? onLine : std::vector<std::pair<size_t, size_t>>{}, depth);
      }
    }
  }

  void Node(size_t index, const std::string& head, const std::string& cont,
            std::vector<std::pair<size_t, size_t>> onLine, size_t depth) {
    const host::PciFunction& f = topology_.Function(index);
    char text[8];
    std::snprintf(text, sizeof(text), "%02x.%x", f.device, f.function);
    std::string start = head + text;
    // The column is where the "dd.f" text begins, so it must be recorded from head before that
    // text is added.
    onLine.push_back({index, head.size()});
    // At the depth limit the children are left out and a bridge is drawn as a line end, which
    // stops the recursion when bus ranges loop.
    std::vector<size_t> children = depth < kMaxDepth ? topology_.Children(index) : std::vector<size_t>{};
    if (!topology_.IsBridge(index) || children.empty()) {
      std::string range;
      if (topology_.IsBridge(index)) {
        // 0x19 and 0x1A are the secondary and subordinate bus numbers of a PCI bridge header.
        // Equal numbers print once: 03 and 03 give "-[03]-", 02 and 05 give "-[02-05]-".
        uint8_t secondary = f.config[0x19];
        uint8_t subordinate = f.config[0x1A];
        range = "-[" + Hex2(secondary) + (subordinate != secondary ? "-" + Hex2(subordinate) : "") + "]-";
      }
      Emit(start + range + "  " + leaf_(index), onLine);
      return;
    }
    uint8_t secondary = f.config[0x19];
    uint8_t subordinate = f.config[0x1A];
    std::string range = "-[" + Hex2(secondary) + (subordinate != secondary ? "-" + Hex2(subordinate) : "") + "]--";
    // "1c.0" with "-[02-05]--" is 14 characters, so cont grows by 14 spaces. A bridge with
    // children gets no leaf text here; a caller finds it through the line's functions and columns.
    std::string next = start + range;
    List(children, next, cont + std::string(next.size() - head.size(), ' '), std::move(onLine), depth + 1);
  }

  // functions and columns run in parallel: entry k of one belongs to entry k of the other, from
  // left to right.
  void Emit(const std::string& text, const std::vector<std::pair<size_t, size_t>>& onLine) {
    TreeLine line{text, {}, {}};
    for (const auto& [function, column] : onLine) {
      line.functions.push_back(function);
      line.columns.push_back(column);
    }
    lines_.push_back(std::move(line));
  }

  const Topology& topology_;
  const std::function<std::string(size_t)>& leaf_;
  std::vector<TreeLine> lines_;
};

}  // namespace

Topology::Topology(const host::Scenario& scenario, uint16_t platformVendorId)
    : scenario_(scenario), platformVendorId_(platformVendorId), parents_(scenario.functions.size()) {
  for (size_t i = 0; i < scenario.functions.size(); i++) {
    const host::PciFunction& f = scenario.functions[i];
    for (size_t b = 0; b < scenario.functions.size(); b++) {
      const host::PciFunction& bridge = scenario.functions[b];
      // A bridge owns the functions on its secondary bus in the same segment. The last test leaves
      // out a bridge whose secondary number equals its own bus, such as one still at 0 on bus 0,
      // which would otherwise become the parent of its own siblings.
      if (b != i && IsBridge(b) && bridge.segment == f.segment && bridge.config[0x19] == f.bus &&
          bridge.config[0x19] != bridge.bus) {
        parents_[i] = b;
        // The first matching bridge in scenario order wins, so a function has at most one parent
        // even when two bridges claim the same bus.
        break;
      }
    }
  }
}

bool Topology::IsBridge(size_t index) const {
  // Bit 7 of the header type marks a multi-function device and is masked off, so 0x81 counts as a
  // bridge just as 0x01 does.
  return (scenario_.functions[index].config[0x0E] & 0x7F) == 0x01;
}

std::optional<size_t> Topology::Find(const std::string& name) const {
  for (size_t i = 0; i < scenario_.functions.size(); i++) {
    if (scenario_.functions[i].name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<size_t> Topology::At(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) const {
  for (size_t i = 0; i < scenario_.functions.size(); i++) {
    const host::PciFunction& f = scenario_.functions[i];
    if (f.segment == segment && f.bus == bus && f.device == device && f.function == function) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<size_t> Topology::Parent(size_t index) const { return parents_[index]; }

std::vector<size_t> Topology::Children(size_t index) const {
  std::vector<size_t> children;
  for (size_t i = 0; i < parents_.size(); i++) {
    // An empty parent compares unequal to any index, so root functions are not picked up here.
    if (parents_[i] == index) {
      children.push_back(i);
    }
  }
  // Sorted by device and then function, so the drawing does not depend on the order in the
  // scenario.
  std::sort(children.begin(), children.end(), [this](size_t a, size_t b) {
    const host::PciFunction& x = scenario_.functions[a];
    const host::PciFunction& y = scenario_.functions[b];
    return std::make_pair(x.device, x.function) < std::make_pair(y.device, y.function);
  });
  return children;
}

size_t Topology::Top(size_t index) const {
  // The depth limit ends the climb when parents form a loop; the result is then whichever function
  // was reached after 32 steps. A function without a parent returns itself.
  for (size_t depth = 0; depth < kMaxDepth && parents_[index]; depth++) {
    index = *parents_[index];
  }
  return index;
}

std::vector<std::pair<uint16_t, uint8_t>> Topology::RootBuses() const {
  // The set removes duplicates and sorts by segment, then bus. If each function has a parent, as
  // in a closed loop, there are no roots and the tree is empty.
  std::set<std::pair<uint16_t, uint8_t>> buses;
  for (size_t i = 0; i < parents_.size(); i++) {
    if (!parents_[i]) {
      buses.insert({scenario_.functions[i].segment, scenario_.functions[i].bus});
    }
  }
  return {buses.begin(), buses.end()};
}

std::vector<size_t> Topology::OnBus(uint16_t segment, uint8_t bus) const {
  std::vector<size_t> found;
  for (size_t i = 0; i < scenario_.functions.size(); i++) {
    const host::PciFunction& f = scenario_.functions[i];
    // Functions with a parent are left out because they are drawn through Children; listing them
    // here too could draw them twice.
    if (f.segment == segment && f.bus == bus && !parents_[i]) {
      found.push_back(i);
    }
  }
  std::sort(found.begin(), found.end(), [this](size_t a, size_t b) {
    const host::PciFunction& x = scenario_.functions[a];
    const host::PciFunction& y = scenario_.functions[b];
    return std::make_pair(x.device, x.function) < std::make_pair(y.device, y.function);
  });
  return found;
}

std::string Location(const host::PciFunction& f) {
  char text[20];
  std::snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", f.segment, f.bus, f.device, f.function);
  return text;
}

std::vector<TreeLine> DrawTree(const Topology& topology, const std::function<std::string(size_t)>& leaf) {
  return Drawer(topology, leaf).Draw();
}

// Turns the prefix of the next line into the bars that link a line placed above it. For " |
// +-02.0" the result is " | |": branch signs become bars, dashes become blanks, the first other
// character ends the scan, and trailing blanks are cut.
std::string TreeBars(const std::string& next) {
  std::string bars;
  for (char c : next) {
    if (c == '|' || c == '+' || c == '\\') {
      bars += '|';
    } else if (c == ' ' || c == '-') {
      bars += ' ';
    } else {
      break;
    }
  }
  while (!bars.empty() && bars.back() == ' ') {
    bars.pop_back();
  }
  return bars;
}

}  // namespace sim
