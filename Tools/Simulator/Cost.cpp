// The cost table: the trace's per-step access counters priced per access.
#include "Cost.h"

#include <cstdio>

namespace sim {

namespace {

std::string Milliseconds(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu.%03llu ms", static_cast<unsigned long long>(ns / 1000000),
                static_cast<unsigned long long>(ns / 1000 % 1000));
  return text;
}

host::Counters Sum(const host::Counters& a, const host::Counters& b) {
  return {a.configReads + b.configReads, a.configWrites + b.configWrites, a.ioReads + b.ioReads,
          a.ioWrites + b.ioWrites,       a.ipmiExchanges + b.ipmiExchanges, a.logBytes + b.logBytes};
}

void Row(std::ostream& out, const std::string& step, const std::string& call, const StepCost& c) {
  char line[256];
  std::snprintf(line, sizeof(line), "  %-5s %-37s %8llu %8llu %8llu %6llu %9llu %14s\n", step.c_str(), call.c_str(),
                static_cast<unsigned long long>(c.counters.configReads),
                static_cast<unsigned long long>(c.counters.configWrites),
                static_cast<unsigned long long>(c.counters.ioReads + c.counters.ioWrites),
                static_cast<unsigned long long>(c.counters.ipmiExchanges),
                static_cast<unsigned long long>(c.counters.logBytes), Milliseconds(c.TotalNs()).c_str());
  out << line;
}

}  // namespace

StepCost CostOf(const std::string& call, const host::Counters& counters) {
  StepCost cost;
  cost.call = call;
  cost.counters = counters;
  cost.configNs = (counters.configReads + counters.configWrites) * kConfigAccessNs;
  cost.portNs = (counters.ioReads + counters.ioWrites) * kPortAccessNs;
  cost.ipmiNs = counters.ipmiExchanges * kIpmiExchangeNs;
  cost.logNs = counters.logBytes * kSerialByteNs;
  return cost;
}

void WriteCost(std::ostream& out, const host::Trace& trace, const Style& style) {
  out << style.Heading("Cost per step") << "\n"
      << "  Modelled time per access (figures assumed for a typical server board, not measured):\n"
      << "    config read or write    1 µs     ECAM: one non-posted memory read or write that the root\n"
      << "                                     complex turns into a configuration request\n"
      << "    CPLD port access        1 µs     one LPC I/O cycle (33 MHz, about 17 clocks with sync\n"
      << "                                     waits) plus the chipset's bridge latency\n"
      << "    IPMI exchange           5 ms     KCS moves request and response a byte at a time with\n"
      << "                                     status polling, and the BMC answers in milliseconds\n"
      << "    log byte                86.8 µs  the serial console at 115200 baud, 8N1: 10 bits a byte,\n"
      << "                                     and DEBUG output waits for the UART\n"
      << "  Accesses are the driver image's own (listener calls inside a step count for the step).\n\n";
  char head[256];
  std::snprintf(head, sizeof(head), "  %-5s %-37s %8s %8s %8s %6s %9s %14s\n", "step", "call", "cfg rd", "cfg wr",
                "CPLD io", "IPMI", "log bytes", "modelled time");
  out << head;
  host::Counters total;
  for (size_t i = 0; i < trace.steps.size(); i++) {
    const host::CallRecord& step = trace.steps[i];
    Row(out, std::to_string(i), step.call, CostOf(step.call, step.counters));
    total = Sum(total, step.counters);
  }
  StepCost all = CostOf("", total);
  Row(out, "all", "", all);
  out << "  of which: config " << Milliseconds(all.configNs) << ", CPLD " << Milliseconds(all.portNs) << ", IPMI "
      << Milliseconds(all.ipmiNs) << ", serial log " << Milliseconds(all.logNs) << "\n";
}

}  // namespace sim
