/*
 * Reads a capture file whole into memory and turns it into per-port frame streams. openCaptureFile
 * opens, sizes and reads the file, then load keeps the bytes and has the format subclass cut them
 * into frames through createCaptureFrames and makeFrame. Each frame is then handed to its TAP port
 * through distributeFrame, the temporary frame list is freed, and each port's frames are sorted by
 * time and rebased to the earliest frame of the file. Warnings about damaged records are capped,
 * and a count of the rest is appended last.
 */
#include "simulator/capture/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/Exception.h"
#include "platform/Platform.h"

namespace netsim {
namespace {

// A file a thousand damaged records long would otherwise bury the results in messages.
constexpr std::size_t kReportedWarnings = 10;

// Closes the handle through the platform when it leaves scope, so every exception thrown after a
// successful open still closes the file.
class OpenFile {
public:
    explicit OpenFile(std::FILE* file) : file_(file) {}
    ~OpenFile() { Platform::instance().closeFile(file_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

[[noreturn]] void failToRead(const std::string& path) {
    throw Exception("simulator/CaptureStream", "FileStream::openCaptureFile", 0, "Unable to read file %s\n",
                    path.c_str());
}

}  // namespace

void FileStream::openCaptureFile(const std::string& path) {
    if (path.empty())
        throw Exception("simulator/CaptureStream", "FileStream::openCaptureFile", 0, "No capture file name specified");
    Platform& platform = Platform::instance();
    std::FILE* handle = nullptr;
    try {
        handle = platform.openFile(path, "rb");
    } catch (const PlatformException&) {
        // A platform failure is turned into a null handle with errno ENOENT, so both kinds of
        // failure print the message below.
        errno = ENOENT;
    }
    if (handle == nullptr) {
        std::fprintf(stderr, "CaptureStream::initialize: ERROR: Could not open file %s for input! (%s)\n",
                     path.c_str(), std::strerror(errno));
        throw Exception("simulator/CaptureStream", "FileStream::openCaptureFile", 0, "Unable to find capture file '%s'",
                        path.c_str());
    }
    OpenFile file(handle);
    uint64_t size = 0;
    try {
        // The size is measured before reading; the read below checks that the file still has
        // exactly that many bytes.
        size = platform.fileSize(path);
    } catch (const PlatformException&) {
        failToRead(path);
    }
    std::vector<uint8_t> bytes;
    try {
        // resize zero-fills the buffer, and a size above max_size() throws length_error, which is
        // also reported as out of memory.
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        throw Exception("simulator/CaptureStream", "FileStream::readFileToMemoryBlock", 0, "Out of memory");
    } catch (const std::length_error&) {
        throw Exception("simulator/CaptureStream", "FileStream::readFileToMemoryBlock", 0, "Out of memory");
    }
    // A file that changed its size since it was measured is not what was measured: short
    // reads and bytes beyond the size both refuse it.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fgetc(file.get()) != EOF)
        failToRead(path);
    // The vector is moved, so the bytes are not copied again.
    load(path, std::move(bytes));
}

void FileStream::load(const std::string& name, std::vector<uint8_t> bytes) {
    fileName_ = name;
    bytes_ = std::move(bytes);
    createCaptureFrames();
    // Added after all frames are made, so the summary follows the kept warnings as the last text.
    if (unreportedWarnings_ > 0) {
        char text[Exception::kMessageBufferSize];
        std::snprintf(text, sizeof text, "Capture file '%s': %" PRIu64 " more damaged records skipped",
                      fileName_.c_str(), unreportedWarnings_);
        warnings_.push_back(text);
    }
    // Taken before the list is discarded, since afterwards only the ports' streams hold frames.
    frameCount_ = frames_.size();
    for (const CaptureFrame& frame : frames_) distributeFrame(frame, tapPorts_);
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<CaptureFrame>().swap(frames_);
    sortAndRebase();
}

const DirectedStream* FileStream::replayedStream() const {
    // The first port of the set is the replayed one; null when the set holds no port.
    return tapPorts_.empty() ? nullptr : &tapPorts_.port(0).directedStream();
}

void FileStream::makeFrame(uint64_t record, uint64_t offset, uint64_t dataOffset, uint32_t length, uint64_t time,
                           uint32_t tapPortId) {
    const uint8_t* data = bytes_.data() + dataOffset;
    // The record's own length decides: 13 bytes fail, and 14 pass unless the EtherType field reads
    // 0x8100, which then needs 18.
    if (!CaptureFrame::holdsEthernetHeader(data, length)) {
        char text[Exception::kMessageBufferSize];
        std::snprintf(text, sizeof text,
                      "Capture file '%s': record %" PRIu64 " at offset %" PRIu64
                      " holds %u bytes, too few for an Ethernet header; it is skipped",
                      fileName_.c_str(), record, offset, length);
        warn(text);
        return;
    }
    // The sequence is the index among frames made, so skipped records leave no gap: with records 0
    // and 2 valid and 1 skipped, the sequences are 0 and 1.
    frames_.emplace_back(data, length, time, tapPortId, static_cast<uint32_t>(frames_.size()));
}

void FileStream::dropTruncatedRecord(uint64_t record, uint64_t offset) {
    char text[Exception::kMessageBufferSize];
    std::snprintf(text, sizeof text,
                  "Capture file '%s': record %" PRIu64 " at offset %" PRIu64
                  " runs past the end of the file; it is dropped",
                  fileName_.c_str(), record, offset);
    warn(text);
}

void FileStream::warn(const std::string& text) {
    // The first kReportedWarnings texts are kept as they are; each later one only raises the
    // counter.
    if (warnings_.size() < kReportedWarnings)
        warnings_.push_back(text);
    else
        ++unreportedWarnings_;
}

void FileStream::sortAndRebase() {
    // Stable, so that frames with one time stamp are released in the order they were recorded.
    const TapPort* reference = nullptr;
    for (auto& port : tapPorts_.ports_) {
        std::vector<CaptureFrame>& frames = port->stream_.frames_;
        std::stable_sort(frames.begin(), frames.end(),
                         [](const CaptureFrame& a, const CaptureFrame& b) { return a.time() < b.time(); });
        if (!frames.empty() && (reference == nullptr || frames.front().time() < reference->stream_.frames_.front().time()))
            reference = port.get();
    }
    // No port holds a frame, so there is nothing to rebase.
    if (reference == nullptr) return;
    // The file's time starts at its earliest frame.
    const uint64_t start = reference->stream_.frames_.front().time();
    for (auto& port : tapPorts_.ports_) {
        for (CaptureFrame& frame : port->stream_.frames_) {
            // Cannot wrap, since every frame's time is at least start.
            frame.time_ -= start;
            // With nanosecond resolution, a frame 1,500,000,000 ticks after start gets 1.5
            // seconds.
            frame.seconds_ = static_cast<double>(frame.time_) / static_cast<double>(resolution_);
        }
    }
}

}  // namespace netsim
