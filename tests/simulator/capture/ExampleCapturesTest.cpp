#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ExampleCaptures.h"

namespace netsim::test {
namespace {

// The example's capture files are what write_example_captures makes: whoever changes the
// generator writes them again.
TEST(ExampleCapturesTest, TheCommittedCapturesAreTheGeneratedOnes) {
    for (const auto& [name, bytes] : exampleCaptures()) {
        std::ifstream in(std::string(NETSIM_EXAMPLES) + "/" + name, std::ios::binary);
        std::stringstream committed;
        committed << in.rdbuf();
        EXPECT_TRUE(committed.str() == bytes) << name << ": run write_example_captures examples";
    }
}

}  // namespace
}  // namespace netsim::test
