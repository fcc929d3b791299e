/*
 * Reads pcap and HEA captures built in a temporary folder and checks how their frames are split
 * into TAP ports, timed and ordered, and how damaged input is refused or read up to the damage.
 * CaptureFileWriter builds the file bytes, and the fixture writes them under its TempDir and opens
 * them with the chosen stream type. layout() prints each port's frames as seconds and file
 * sequence, so one string covers the split, the order and the rebasing. FileStreamManager is used
 * where the reader must be picked by extension, a file must be read only once, or warnings must
 * reach a callback.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "TempDir.h"
#include "common/Exception.h"
#include "simulator/capture/FileStreamManager.h"
#include "simulator/capture/HeaStream.h"
#include "simulator/capture/PcapStream.h"

namespace netsim {
namespace {

using test::CaptureFileWriter;
using test::capturedEthernetFrame;

// Only the source address differs between these, and in a pcap file it decides which TAP port a
// frame lands in.
constexpr uint64_t kCamera = 0x020000000001;
constexpr uint64_t kRadar = 0x020000000002;
constexpr uint64_t kLidar = 0x020000000003;
constexpr uint64_t kSink = 0x020000000010;

// With the default 46 payload bytes the captured frame is 60 bytes, the size the HEA padding test
// counts on.
std::vector<uint8_t> frameFrom(uint64_t source, std::size_t payload = 46, uint16_t etherType = 0x88B5) {
    return capturedEthernetFrame(kSink, source, etherType, payload);
}

// The frames of each TAP port as "name: time@sequence ...", times in seconds.
std::string layout(const FileStream& stream) {
    std::string text;
    for (std::size_t p = 0; p < stream.tapPorts().size(); ++p) {
        const TapPort& port = stream.tapPorts().port(p);
        // Ports are joined by ' | ' in the order the stream lists them; %.9g prints 20 us as 2e-05
        // and keeps a nanosecond time such as 0.999999999 whole.
        text += (p ? " | " : "") + port.name() + ":";
        for (const CaptureFrame& frame : port.directedStream().frames()) {
            char item[64];
            std::snprintf(item, sizeof item, " %.9g@%u", frame.timeStamp(), frame.sequence());
            text += item;
        }
    }
    return text;
}

class CaptureFileTest : public ::testing::Test {
protected:
    template <typename Stream>
    std::unique_ptr<FileStream> open(const std::string& name, const CaptureFileWriter& file) {
        // dir_.write returns the full path of the written file, and the stream opens that path, so
        // its messages name a real file; the caller only sees the FileStream interface.
        auto stream = std::make_unique<Stream>();
        stream->openCaptureFile(dir_.write(name, file.bytes()));
        return stream;
    }

    test::TempDir dir_;
};

TEST_F(CaptureFileTest, PcapSplitsFramesIntoTapPortsBySourceInOrderOfFirstAppearance) {
    CaptureFileWriter file = CaptureFileWriter::pcap();
    // Radar appears first and gets TAPPort0, camera TAPPort1, lidar TAPPort2; the number after '@'
    // is the record's place in the file, so port 0 holds records 0 and 2, and 20 us after the
    // first record prints as 2e-05.
    file.pcapRecord(100, 0, frameFrom(kRadar))
        .pcapRecord(100, 10, frameFrom(kCamera))
        .pcapRecord(100, 20, frameFrom(kRadar))
        .pcapRecord(100, 30, frameFrom(kLidar))
        .pcapRecord(100, 40, frameFrom(kCamera));
    auto stream = open<PcapStream>("three.pcap", file);
    EXPECT_EQ(stream->frameCount(), 5u);
    EXPECT_EQ(layout(*stream), "TAPPort0: 0@0 2e-05@2 | TAPPort1: 1e-05@1 4e-05@4 | TAPPort2: 3e-05@3");
    // A pcap file has no capture card, and the stream it replays is the first TAP port's.
    EXPECT_EQ(stream->tapPorts().captureCard(), nullptr);
    EXPECT_EQ(stream->replayedStream(), &stream->tapPorts().port(0).directedStream());
    EXPECT_TRUE(stream->warnings().empty());
}

// Time stamps are seconds plus the fraction in the file's resolution, counted from the
// file's earliest frame; a stream is ordered by time, frames of one time keep their order.
TEST_F(CaptureFileTest, TimesFollowTheResolutionAndAreSortedStablyAndRebased) {
    struct Case {
        const char* what;
        uint32_t magic;
        std::vector<std::pair<uint32_t, uint32_t>> times;  // seconds, fraction, one frame each
        const char* expected;
    };
    // 'out of order' holds 5.000003, 5.000001 and 5.000002 s, so record 1 starts the time and
    // records 2 and 0 follow at 1 and 2 us. 'fraction past a second' reads 1 s plus 2,500,000 us
    // as 3.5 s, so record 1 at 2 s comes first and record 0 follows 1.5 s later. 'wide seconds'
    // adds a fraction to the largest second count without wrapping.
    const Case cases[] = {
        {"nanoseconds", PcapStream::kNanosecondMagic, {{0, 0}, {10, 500'000'000}}, "TAPPort0: 0@0 10.5@1"},
        {"microseconds", PcapStream::kMicrosecondMagic, {{7, 250'000}, {8, 1}}, "TAPPort0: 0@0 0.750001@1"},
        {"out of order", PcapStream::kMicrosecondMagic, {{5, 3}, {5, 1}, {5, 2}}, "TAPPort0: 0@1 1e-06@2 2e-06@0"},
        {"equal times keep file order", PcapStream::kMicrosecondMagic, {{2, 0}, {1, 0}, {2, 0}, {1, 0}},
         "TAPPort0: 0@1 0@3 1@0 1@2"},
        // A fraction of a second or more still counts as that much time, in the order too.
        {"fraction past a second", PcapStream::kMicrosecondMagic, {{1, 2'500'000}, {2, 0}}, "TAPPort0: 0@1 1.5@0"},
        {"wide seconds", PcapStream::kNanosecondMagic, {{0xFFFFFFFF, 999'999'999}, {0xFFFFFFFF, 0}},
         "TAPPort0: 0@1 0.999999999@0"},
    };
    for (const Case& c : cases) {
        CaptureFileWriter file = CaptureFileWriter::pcap(c.magic);
        // All frames come from the camera, so they share TAPPort0 and only the time order is
        // tested.
        for (auto [seconds, fraction] : c.times) file.pcapRecord(seconds, fraction, frameFrom(kCamera));
        auto stream = open<PcapStream>("times.pcap", file);
        EXPECT_EQ(layout(*stream), c.expected) << c.what;
    }
}

TEST_F(CaptureFileTest, TheEarliestFirstFrameOfAnyTapPortStartsTheFilesTime) {
    CaptureFileWriter file = CaptureFileWriter::hea();
    // An HEA record names its port and a nanosecond time: 4,000 ns on port 2 is the earliest and
    // becomes 0, so the 7,000 ns frame on port 0 lands at 3 us. Ports are listed by number, so
    // TAPPort0 comes before TAPPort2 although port 2 appears first in the file.
    file.heaRecord(2, 5'000, frameFrom(kCamera)).heaRecord(0, 7'000, frameFrom(kCamera)).heaRecord(2, 4'000, frameFrom(kCamera));
    auto stream = open<HeaStream>("ports.hea", file);
    EXPECT_EQ(layout(*stream), "CaptureCard0.TAPPort0: 3e-06@1 | CaptureCard0.TAPPort2: 0@2 1e-06@0");
    // time() keeps the rebased count in the file's resolution (nanoseconds for HEA), while layout
    // prints timeStamp() in seconds.
    EXPECT_EQ(stream->tapPorts().port(0).directedStream().frame(0).time(), 3'000u);
}

TEST_F(CaptureFileTest, HeaRecordsArePaddedToFourBytesAndNameTheirTapPort) {
    CaptureFileWriter file = CaptureFileWriter::hea();
    // 60 captured bytes take 72 in the file, 61 take 76.
    file.heaRecord(3, 1'000, capturedEthernetFrame(kSink, kCamera, 0x88B5, 46))
        .heaRecord(1, 2'000, capturedEthernetFrame(kSink, kCamera, 0x88B5, 47))
        .heaRecord(3, 3'000, capturedEthernetFrame(kSink, kRadar, 0x0800, 50));
    // The sizes work out as a 32-byte header, then each record's captured bytes plus 12, rounded
    // up to a multiple of four: 60+12=72, 61+12=73 gives 76, and 64+12=76.
    ASSERT_EQ(file.bytes().size(), 32u + 72 + 76 + 76);
    auto stream = open<HeaStream>("card.hea", file);
    // Port 3 comes first in the file but is listed after port 1; times count from the 1,000 ns
    // record.
    EXPECT_EQ(layout(*stream), "CaptureCard0.TAPPort1: 1e-06@1 | CaptureCard0.TAPPort3: 0@0 2e-06@2");
    EXPECT_EQ(stream->tapPorts().captureCard()->name(), "CaptureCard0");
    // port(1) is the second port listed, TAPPort3, and its frame(1) is the third record: 50
    // payload bytes behind the header, each equal to its index.
    const CaptureFrame& last = stream->tapPorts().port(1).directedStream().frame(1);
    EXPECT_EQ(last.capturedLength(), 64u);
    EXPECT_EQ(last.sourceMac(), kRadar);
    EXPECT_EQ(last.etherType(), 0x0800);
    EXPECT_EQ(last.payload()[0], 0);
    EXPECT_EQ(last.payload()[49], 49);
}

TEST_F(CaptureFileTest, ATaggedFrameCarriesTheEtherTypeAndPayloadBehindItsTag) {
    CaptureFileWriter file = CaptureFileWriter::pcap();
    file.pcapRecord(0, 0, capturedEthernetFrame(kSink, kCamera, 0x0800, 30, 0x6005));
    auto stream = open<PcapStream>("tagged.pcap", file);
    const CaptureFrame& frame = stream->replayedStream()->frame(0);
    EXPECT_TRUE(frame.isTagged());
    EXPECT_EQ(frame.etherType(), 0x0800);
    // The 4-byte tag moves the payload start from 14 to 18; the etherType read is the one after
    // the tag, and the payload length counts only the 30 payload bytes.
    EXPECT_EQ(frame.payloadOffset(), 18u);
    EXPECT_EQ(frame.payloadLength(), 30u);
    EXPECT_EQ(frame.destinationMac(), kSink);
}

// Capture files come from other tools: every damaged file is refused with a message that
// names it, or read up to its damage with a warning, and nothing reads past the bytes there.
TEST_F(CaptureFileTest, DamagedFilesAreRefusedOrReadUpToTheDamage) {
    const std::vector<uint8_t> good = frameFrom(kCamera);
    // Each file starts with one good 60-byte record right after the 24-byte global header, so an
    // added record is record 1 at offset 100 (24, plus 16 for the record header, plus 60).
    auto pcapWith = [&](auto addRecords) {
        CaptureFileWriter file = CaptureFileWriter::pcap();
        file.pcapRecord(1, 0, good);
        addRecords(file);
        return file.bytes();
    };
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        // "error: <message>" or the frames made and the warnings, with the file written as '@'.
        std::string outcome;
    };
    const std::string unsupported = "error: PCAP-file with unsupported format: '@'";
    // A file without a full 24-byte global header, or whose magic the reader does not take, is
    // refused; a header alone gives an empty stream. A record whose header or captured length
    // passes the end of the file is dropped with a warning, and so is a length of 0xFFFFFFF0. A
    // record shorter than 14 bytes, or 18 with a VLAN tag, is skipped and later records are still
    // read.
    const Case cases[] = {
        {"empty file", "f.pcap", "", unsupported},
        {"cut inside the global header", "f.pcap", CaptureFileWriter::pcap().bytes().substr(0, 23), unsupported},
        {"byte-swapped magic", "f.pcap", CaptureFileWriter::pcap(0xD4C3B2A1).bytes(), unsupported},
        {"no magic at all", "f.pcap", std::string(24, 'x'), unsupported},
        {"header only", "f.pcap", CaptureFileWriter::pcap().bytes(), "0 frames"},
        {"cut inside a record header", "f.pcap", pcapWith([](CaptureFileWriter& f) { f.number(5, 4).number(0, 4); }),
         "1 frames; Capture file '@': record 1 at offset 100 runs past the end of the file; it is dropped"},
        {"captured length past the end", "f.pcap",
         pcapWith([&](CaptureFileWriter& f) { f.pcapRecord(2, 0, good, static_cast<uint32_t>(good.size() + 1)); }),
         "1 frames; Capture file '@': record 1 at offset 100 runs past the end of the file; it is dropped"},
        {"captured length 0xFFFFFFF0", "f.pcap",
         pcapWith([&](CaptureFileWriter& f) { f.pcapRecord(2, 0, good, 0xFFFFFFF0); }),
         "1 frames; Capture file '@': record 1 at offset 100 runs past the end of the file; it is dropped"},
        {"too short for an Ethernet header", "f.pcap",
         pcapWith([&](CaptureFileWriter& f) {
             f.pcapRecord(2, 0, std::vector<uint8_t>(good.begin(), good.begin() + 13)).pcapRecord(3, 0, good);
         }),
         "2 frames; Capture file '@': record 1 at offset 100 holds 13 bytes, too few for an Ethernet header; it is "
         "skipped"},
        {"too short for its VLAN tag", "f.pcap",
         pcapWith([](CaptureFileWriter& f) {
             f.pcapRecord(2, 0, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x81, 0x00, 0, 1, 8});
         }),
         "1 frames; Capture file '@': record 1 at offset 100 holds 17 bytes, too few for an Ethernet header; it is "
         "skipped"},
        {"captured length 0", "f.pcap", pcapWith([](CaptureFileWriter& f) { f.pcapRecord(2, 0, {}); }),
         "1 frames; Capture file '@': record 1 at offset 100 holds 0 bytes, too few for an Ethernet header; it is "
         "skipped"},
        {"HEA: empty", "f.hea", "", "error: HEA capture file ASCII cookie differs from '.HEA'!"},
        {"HEA: wrong cookie", "f.hea", "HEA." + std::string(28, '\0'),
         "error: HEA capture file ASCII cookie differs from '.HEA'!"},
        {"HEA: cut inside the header", "f.hea", CaptureFileWriter::hea().bytes().substr(0, 31), "error: HEA-file not valid\n"},
        {"HEA: end offset all ones", "f.hea", CaptureFileWriter::hea(UINT64_MAX).heaRecord(0, 0, good).bytes(),
         "error: HEA-file not valid\n"},
        {"HEA: end offset 32", "f.hea", CaptureFileWriter::hea(32).heaRecord(0, 0, good).bytes(), "0 frames"},
        {"HEA: end offset 0", "f.hea", CaptureFileWriter::hea(0).heaRecord(0, 0, good).bytes(), "0 frames"},
        {"HEA: end offset inside a record header", "f.hea", CaptureFileWriter::hea(40).heaRecord(0, 0, good).bytes(),
         "0 frames; Capture file '@': record 0 at offset 32 runs past the end of the file; it is dropped"},
        {"HEA: end offset past the file", "f.hea",
         CaptureFileWriter::hea(1'000'000).heaRecord(0, 0, good).heaRecord(0, 1, good).bytes(),
         "2 frames; Capture file '@': record 2 at offset 176 runs past the end of the file; it is dropped"},
        {"HEA: last record cut short", "f.hea",
         CaptureFileWriter::hea().heaRecord(0, 0, good).heaRecord(0, 1, good).bytes().substr(0, 170),
         "1 frames; Capture file '@': record 1 at offset 104 runs past the end of the file; it is dropped"},
        {"HEA: record of 0 bytes", "f.hea", CaptureFileWriter::hea().heaRecord(0, 0, {}).heaRecord(0, 0, good).bytes(),
         "1 frames; Capture file '@': record 0 at offset 32 holds 0 bytes, too few for an Ethernet header; it is "
         "skipped"},
    };
    // In HEA the 32-byte header gives an end offset, and records are read from 32 up to it: 0 or
    // 32 give no frames, and 40 ends inside record 0's header. Records of 60 captured bytes take
    // 72, so record 1 starts at 104 and record 2 at 176. Cutting the file to 170 bytes drops
    // record 1; an end offset past the file drops the record expected where the bytes end; an
    // all-ones end offset refuses the file.
    for (const Case& c : cases) {
        std::string path = dir_.write(c.name, c.bytes);
        // The temp path changes from run to run, so each place the written path appears in a
        // message is replaced by '@' before comparing.
        auto replace = [&](std::string text) {
            for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "@");
            return text;
        };
        std::string outcome;
        try {
            // A new manager for each case, because a manager hands back the stream it already has
            // for a path, and every case here writes to the same name.
            FileStreamManager manager;
            FileStream& stream = manager.getOrCreate(path);
            outcome = std::to_string(stream.frameCount()) + " frames";
            for (const std::string& warning : stream.warnings()) outcome += "; " + replace(warning);
        } catch (const Exception& e) {
            outcome = "error: " + replace(e.message());
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
    }
}

TEST_F(CaptureFileTest, ManyDamagedRecordsGiveTenWarningsAndACount) {
    CaptureFileWriter file = CaptureFileWriter::pcap();
    // 25 records of 5 bytes, each too short for an Ethernet header, then one good record: the
    // first 10 damaged records get a warning each, and the other 15 are counted in an eleventh.
    for (int i = 0; i < 25; ++i) file.pcapRecord(0, 0, std::vector<uint8_t>(5, 0));
    file.pcapRecord(0, 0, frameFrom(kCamera));
    auto stream = open<PcapStream>("noise.pcap", file);
    EXPECT_EQ(stream->frameCount(), 1u);
    ASSERT_EQ(stream->warnings().size(), 11u);
    EXPECT_EQ(stream->warnings().back(), "Capture file '" + dir_.file("noise.pcap") + "': 15 more damaged records skipped");
}

TEST_F(CaptureFileTest, TheManagerReadsEachFileOnceAndPicksTheReaderByExtension) {
    std::string pcap = dir_.write("a.pcap", CaptureFileWriter::pcap().pcapRecord(0, 0, frameFrom(kCamera)).bytes());
    std::string hea = dir_.write("a.hea", CaptureFileWriter::hea().heaRecord(1, 0, frameFrom(kCamera)).bytes());
    std::vector<std::string> warnings;
    FileStreamManager manager([&](const std::string& text) { warnings.push_back(text); });
    FileStream& first = manager.getOrCreate(pcap);
    // Asking again for the same path returns the stream already read.
    EXPECT_EQ(&manager.getOrCreate(pcap), &first);
    // Resolution is in ticks per second: microseconds for this pcap file, nanoseconds for HEA.
    EXPECT_EQ(first.resolution(), 1'000'000u);
    EXPECT_EQ(manager.getOrCreate(hea).resolution(), 1'000'000'000u);
    EXPECT_EQ(manager.size(), 2u);
    EXPECT_TRUE(warnings.empty());

    std::string damaged = dir_.write("d.pcap", CaptureFileWriter::pcap().pcapRecord(0, 0, {1, 2}).bytes());
    // Warnings go to the callback given to the manager; offset 24 is the first record, right after
    // the global header.
    manager.getOrCreate(damaged);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Capture file '" + damaged +
                                                  "': record 0 at offset 24 holds 2 bytes, too few for an Ethernet "
                                                  "header; it is skipped"}));

    struct Case {
        std::string path;
        std::string message;
    };
    // The extension comes from the file name, not from a folder in the path, and capital letters
    // or a longer extension are refused. It is checked before the file is looked for, so only the
    // missing .pcap reports that it cannot be found.
    const Case cases[] = {
        {dir_.file("capture"), "No capture file extension: " + dir_.file("capture")},
        {dir_.file("dir.pcap/capture"), "No capture file extension: " + dir_.file("dir.pcap/capture")},
        {dir_.file("capture.PCAP"), "Unrecognized capture file extension: " + dir_.file("capture.PCAP")},
        {dir_.file("capture.pcapng"), "Unrecognized capture file extension: " + dir_.file("capture.pcapng")},
        {dir_.file("missing.pcap"), "Unable to find capture file '" + dir_.file("missing.pcap") + "'"},
        {"", "No capture file extension: "},
    };
    for (const Case& c : cases) {
        try {
            manager.getOrCreate(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Opened directly, without the manager, an empty path and a folder named like a capture are
    // refused too.
    PcapStream unnamed;
    EXPECT_THROW(unnamed.openCaptureFile(""), Exception);
    std::filesystem::create_directory(dir_.file("folder.pcap"));
    try {
        PcapStream folder;
        folder.openCaptureFile(dir_.file("folder.pcap"));
        ADD_FAILURE() << "a directory was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Unable to read file " + dir_.file("folder.pcap") + "\n");
    }
}

}  // namespace
}  // namespace netsim
