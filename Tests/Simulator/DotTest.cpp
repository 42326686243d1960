// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The picture: DOT that Graphviz accepts (checked with `dot -Tcanon` when the
// build found Graphviz), every edge between declared nodes, drives by bay.
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "Dot.h"
#include "SimulatorBoard.h"

namespace {

// Runs the small board anew on each call and returns its picture as text, so the tests share no
// state.
std::string Dot() {
  std::ostringstream out;
  sim::WriteDot(out, simtest::Run(simtest::SmallBoard()));
  return out.str();
}

// Two passes over the text: one by character for the nesting of braces, one by line for nodes and
// edges.
TEST(SimulatorDot, EveryEdgeJoinsDeclaredNodesAndBracesBalance) {
  std::string dot = Dot();
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < dot.size(); i++) {
    // An escaped character is skipped whole, so \" inside a label does not end the string and
    // braces in labels stay uncounted.
    if (dot[i] == '\\') {
      i++;
    } else if (dot[i] == '"') {
      inString = !inString;
    } else if (!inString && (dot[i] == '{' || dot[i] == '}')) {
      depth += dot[i] == '{' ? 1 : -1;
      // Checked at each brace, because "}{" also ends at depth 0.
      ASSERT_GE(depth, 0) << dot;
    }
  }
  EXPECT_EQ(depth, 0) << dot;
  EXPECT_FALSE(inString) << dot;

  std::set<std::string> declared;
  std::vector<std::string> declaredTwice;
  std::regex node(R"re(^\s*("(?:[^"\\]|\\.)*")\s*\[)re");
  std::regex edge(R"re(^\s*("(?:[^"\\]|\\.)*")\s*->\s*("(?:[^"\\]|\\.)*")\s*;)re");
  std::istringstream lines(dot);
  std::vector<std::pair<std::string, std::string>> edges;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // Edges are tried first. The node pattern needs a "[" after the name, so a bare "nvme0";
    // inside a bay cluster is a mention and not a second declaration. The captured names keep
    // their quotes on both sides of the later lookup.
    if (std::regex_search(line, m, edge)) {
      edges.emplace_back(m[1], m[2]);
    } else if (std::regex_search(line, m, node) && !declared.insert(m[1]).second) {
      declaredTwice.push_back(m[1]);
    }
  }
  // Each node once: a drive with its drive colour, not first as a plain function.
  EXPECT_TRUE(declaredTwice.empty()) << ::testing::PrintToString(declaredTwice) << "\n" << dot;
  // Host bridges, five functions, and the empty slot behind dsp0.
  EXPECT_EQ(declared.size(), 8u) << dot;
  // Eight nodes less the two host bridges, which are roots, leave six with one edge from their
  // parent.
  EXPECT_EQ(edges.size(), 6u) << dot;
  for (const auto& [from, to] : edges) {
    EXPECT_TRUE(declared.count(from) && declared.count(to)) << from << " -> " << to;
  }
}

TEST(SimulatorDot, DrivesSitInTheirBayCluster) {
  std::string dot = Dot();
  // Matched to the letter, indentation included. "\n" is a line break in the file, "\\n" the
  // two-character escape that DOT turns into a line break in a label.
  const char* const expected[] = {
      "subgraph \"cluster_bay_1\" {\n    label=\"bay 1\"; style=rounded;\n    \"nvme0\";\n  }",
      "subgraph \"cluster_bay_5\" {\n    label=\"bay 5\"; style=rounded;\n    \"empty:dsp0\";\n  }",
      "\"dsp0\" -> \"empty:dsp0\";",
      "\"nvme0\" [label=\"nvme0\\n0000:81:00.0\\nslot 2\", fillcolor=\"#fff7bc\"];",
      "\"rp0\" [label=\"rp0\\n0000:80:01.0\\nroot port, hot-plug\\ndrive port: bay 1 slot 2\", fillcolor=\"#9ecae1\"];",
  };
  for (const char* text : expected) {
    EXPECT_NE(dot.find(text), std::string::npos) << text << "\n" << dot;
  }
}

#ifdef GRAPHVIZ_DOT
TEST(SimulatorDot, GraphvizAcceptsIt) {
  std::string path = ::testing::TempDir() + "simulator-dot-test.dot";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before dot reads it.
  std::ofstream(path) << Dot();
  std::string command = std::string(GRAPHVIZ_DOT) + " -Tcanon " + path + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(path.c_str());
}
#endif

}  // namespace
