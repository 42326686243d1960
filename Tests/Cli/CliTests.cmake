# More runs of bayslot-sim as users meet it: what a refused input says, the
# report's explanations, lint's rules and the cost columns, each checked in
# the output a user reads and by the exit status.
oskan_cli_test(Simulator.ImportLspciCorruptRow 2 ARGS import-lspci ${CMAKE_CURRENT_SOURCE_DIR}/Cli/corrupt-lspci.txt
  EXPECT "corrupt-lspci\\.txt: function 0000:05:01\\.0: line 80: row 40: \"4g\" is not a two-digit hex byte")
