#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "simulator/capture/PcapStream.h"
#include "simulator/capture/Replayer.h"

namespace netsim {
namespace {

using test::CaptureFileWriter;

constexpr uint64_t kCamera = 0x020000000001;
constexpr uint64_t kOther = 0x020000000002;

// A pcap stream whose replayed port holds frames at the given microseconds; frames of a
// second source at otherMicroseconds come before them in the file.
std::unique_ptr<PcapStream> streamAt(const std::vector<uint32_t>& microseconds,
                                     const std::vector<uint32_t>& otherMicroseconds = {}) {
    CaptureFileWriter file = CaptureFileWriter::pcap();
    std::vector<uint8_t> frame = test::capturedEthernetFrame(0x02AA, kCamera, 0x88B5, 46);
    std::vector<uint8_t> other = test::capturedEthernetFrame(0x02AA, kOther, 0x88B5, 46);
    if (!microseconds.empty()) file.pcapRecord(0, microseconds.front(), frame);
    for (uint32_t us : otherMicroseconds) file.pcapRecord(0, us, other);
    for (std::size_t i = 1; i < microseconds.size(); ++i) file.pcapRecord(0, microseconds[i], frame);
    auto stream = std::make_unique<PcapStream>();
    const std::string& bytes = file.bytes();
    stream->load("replay.pcap", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return stream;
}

// Releases count frames, each at its due time unless the previous release plus busy is
// later (a busy CPU); returns the release times in microseconds.
std::vector<double> releases(Replayer& replayer, int count, double busy = 0.0) {
    std::vector<double> times;
    double now = 0.0;
    for (int i = 0; i < count; ++i) {
        double t = std::max(now, replayer.nextFrameTime());
        times.push_back(t * 1e6);
        replayer.advance(t);
        now = t + busy;
    }
    return times;
}

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " #" << i;
}

TEST(ReplayerTest, FramesComeAtTheirCaptureTimesPlusTheOffsetAndWrapAroundAfterTheLast) {
    struct Case {
        const char* what;
        std::vector<uint32_t> capture;  // microseconds
        std::vector<uint32_t> otherPort;
        double offset, wrap, busy;
        std::vector<double> expected;  // microseconds
    };
    const Case cases[] = {
        {"offset and delay", {0, 1000, 3000}, {}, 10e-3, 5e-3, 0, {10000, 11000, 13000, 18000, 19000, 21000, 26000}},
        // Without a delay frame i of the next cycle comes at the last release plus its capture time.
        {"no delay", {0, 1000, 3000}, {}, 10e-3, 0, 0, {10000, 11000, 13000, 13000, 14000, 16000, 16000}},
        {"one frame with a delay", {0}, {}, 0, 2e-3, 0, {0, 2000, 4000}},
        // A busy CPU releases late; the next cycle counts from the late release.
        {"late releases", {0, 100, 200}, {}, 0, 1e-3, 150e-6, {0, 150, 300, 1300, 1450, 1600}},
        // The file's time starts at its earliest frame, which another TAP port recorded: the
        // replayed port keeps its own distance from it, in every cycle.
        {"replayed port starts later", {500, 700}, {0, 100}, 0, 0, 0, {500, 700, 1200, 1400, 1900}},
    };
    for (const Case& c : cases) {
        auto stream = streamAt(c.capture, c.otherPort);
        Replayer replayer("replay.pcap", *stream->replayedStream());
        replayer.setOffset(c.offset);
        replayer.setWrapAroundDelay(c.wrap);
        expectTimes(releases(replayer, static_cast<int>(c.expected.size()), c.busy), c.expected, c.what);
        EXPECT_TRUE(replayer.advancesOnWrapAround()) << c.what;
    }
}

TEST(ReplayerTest, ACycleWithoutDurationDoesNotAdvance) {
    struct Case {
        std::vector<uint32_t> capture;
        std::vector<uint32_t> otherPort;
        double wrap;
        bool advances;
    };
    const Case cases[] = {
        {{0}, {}, 0, false},          {{0, 0, 0}, {}, 0, false}, {{0}, {}, 1e-9, true},
        {{0, 0, 1}, {}, 0, true},     {{7, 7}, {0}, 0, true},   {{4, 4}, {}, 0, false},
    };
    for (const Case& c : cases) {
        auto stream = streamAt(c.capture, c.otherPort);
        Replayer replayer("replay.pcap", *stream->replayedStream());
        replayer.setWrapAroundDelay(c.wrap);
        EXPECT_EQ(replayer.advancesOnWrapAround(), c.advances) << c.capture.size() << " frames, delay " << c.wrap;
    }
}

}  // namespace
}  // namespace netsim
