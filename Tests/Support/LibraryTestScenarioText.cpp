// The library-test fixture built from scenario text. Kept in its own file so
// that suites building scenarios in code do not need the scenario loader.
#include <string>

#include "LibraryTest.h"
#include "ScenarioLoader.h"

namespace test {

void LibraryTest::SetUpPlatform(std::string_view scenarioJson) {
  host::Scenario scenario;
  std::string error;
  ASSERT_TRUE(host::LoadScenarioText(scenarioJson, scenario, error)) << error;
  SetUpPlatform(scenario);
}

}  // namespace test
