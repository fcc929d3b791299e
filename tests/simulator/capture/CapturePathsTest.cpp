/*
 * Checks the CapturePaths singleton: how it keeps a ';'-separated list of search entries and where
 * it looks for a capture file name. The fixture moves into a fresh working directory under a
 * TempDir, so relative names like '../a' and './data' point into the test's own folders.
 * Afterwards it restores the old directory and empties the list, because the singleton keeps its
 * list from one test to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "TempDir.h"
#include "common/Exception.h"
#include "simulator/capture/CapturePaths.h"

namespace netsim {
namespace {

// Runs in a directory of its own, so that the relative data search path finds only what the
// test puts there.
class CapturePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir_.path() / "work");
        std::filesystem::current_path(dir_.path() / "work");
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        CapturePaths::instance().set("");
    }
    std::string resolve(const std::string& name) {
        try {
            return CapturePaths::instance().resolveCaptureFile(name);
        } catch (const Exception& e) {
            return e.message();
        }
    }

    test::TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(CapturePathsTest, EntriesAreMadeAbsoluteListedOnceAndOnlyWhenTheyExist) {
    dir_.write("a/x", "");
    dir_.write("b/x", "");
    const std::string a = dir_.file("a"), b = dir_.file("b");
    CapturePaths& paths = CapturePaths::instance();
    // Empty and missing entries are dropped, and '../a', 'b/' and 'a/./' name folders already
    // listed, so only b and a remain, in the order first seen.
    paths.set(b + ";;" + dir_.file("missing") + ";" + a + ";../a;" + b + "/;" + a + "/./");
    EXPECT_EQ(paths.paths(), (std::vector<std::string>{b, a}));
    // add appends to what set kept and drops repeats; an existing file is accepted as an entry
    // just like a folder.
    paths.add("../b;" + dir_.file("a/x"));
    EXPECT_EQ(paths.paths(), (std::vector<std::string>{b, a, dir_.file("a/x")}));
    // set replaces the whole list, here with an entry that does not exist, which leaves it empty.
    paths.set(dir_.file("missing"));
    EXPECT_TRUE(paths.paths().empty());
}

TEST_F(CapturePathsTest, AFileIsResolvedInTheListedEntriesThenAsNamedThenInTheDataFolders) {
    const std::string name = "camera.pcap";
    dir_.write("first/" + name, "");
    dir_.write("second/" + name, "");
    dir_.write("data/CaptureFiles/" + name, "");        // ../data from the working directory
    dir_.write("work/data/CaptureFiles/" + name, "");   // ./data
    CapturePaths& paths = CapturePaths::instance();

    // Listed entries are tried in their order, and an absolute name is taken as it stands.
    paths.set(dir_.file("second") + ";" + dir_.file("first"));
    EXPECT_EQ(resolve(name), dir_.file("second/" + name));
    paths.set(dir_.file("first") + ";" + dir_.file("second"));
    EXPECT_EQ(resolve(name), dir_.file("first/" + name));
    EXPECT_EQ(resolve(dir_.file("second/" + name)), dir_.file("second/" + name));

    // With no entries, a name is looked for relative to the working directory, then in
    // ./data/CaptureFiles, then in ../data/CaptureFiles, as the removals below show one step at a
    // time.
    paths.set("");
    EXPECT_EQ(resolve(name), dir_.file("work/data/CaptureFiles/" + name));
    dir_.write("work/" + name, "");
    EXPECT_EQ(resolve(name), dir_.file("work/" + name));
    std::filesystem::remove(dir_.file("work/" + name));
    std::filesystem::remove(dir_.file("work/data/CaptureFiles/" + name));
    EXPECT_EQ(resolve(name), dir_.file("data/CaptureFiles/" + name));
    // A folder of the capture's name is not the capture.
    std::filesystem::create_directories(dir_.file("first/" + std::string("radar.pcap")));
    dir_.write("data/CaptureFiles/radar.pcap", "");
    paths.set(dir_.file("first"));
    EXPECT_EQ(resolve("radar.pcap"), dir_.file("data/CaptureFiles/radar.pcap"));

    // A name found nowhere, the empty name included, throws with the name in brackets.
    EXPECT_EQ(resolve("lidar.pcap"), "Capture file not found: [lidar.pcap]");
    EXPECT_EQ(resolve(""), "Capture file not found: []");
}

}  // namespace
}  // namespace netsim
