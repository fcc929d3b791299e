#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/capture/TapPort.h"

namespace netsim {

// A capture file read once into memory and split into the directed streams of its TAP ports.
// The bytes stay in the stream for as long as the model lives; every captured frame points
// into them, so replaying a frame copies nothing.
//
// A capture file comes from other tools: every length and offset in it is checked against
// the bytes that are there (64-bit arithmetic), a damaged record is skipped with a warning
// that names the file, and what cannot be read at all is refused with an error.
class FileStream {
public:
    virtual ~FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Reads the file at path and loads it.
    void openCaptureFile(const std::string& path);
    // Loads a capture held in memory; name stands for its file in messages.
    void load(const std::string& name, std::vector<uint8_t> bytes);

    const std::string& fileName() const { return fileName_; }
    uint64_t fileSize() const { return bytes_.size(); }
    // Ticks of a frame's time per second.
    uint64_t resolution() const { return resolution_; }
    // The frames made from the file's records.
    std::size_t frameCount() const { return frameCount_; }
    const TapPortSet& tapPorts() const { return tapPorts_; }
    // The directed stream a port that names this file replays: that of the first TAP port;
    // none when the file holds no frame.
    const DirectedStream* replayedStream() const;

    // Damaged records that were skipped, one text each (the count of further ones in the last
    // text when there are many).
    const std::vector<std::string>& warnings() const { return warnings_; }

protected:
    explicit FileStream(uint64_t resolution) : resolution_(resolution) {}

    // Makes the frames of the records in bytes() in file order, each through makeFrame().
    virtual void createCaptureFrames() = 0;
    // Hands each frame to the TAP port that recorded it.
    virtual void distributeFrame(const CaptureFrame& frame, TapPortSet& ports) = 0;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void setResolution(uint64_t resolution) { resolution_ = resolution; }
    // The record at offset whose captured bytes (length of them) start at dataOffset: a frame
    // when they hold an Ethernet header, else skipped with a warning. The caller has checked
    // that the bytes are there.
    void makeFrame(uint64_t record, uint64_t offset, uint64_t dataOffset, uint32_t length, uint64_t time,
                   uint32_t tapPortId);
    // The record at offset runs past the end of what may be read; it and anything after it is
    // dropped.
    void dropTruncatedRecord(uint64_t record, uint64_t offset);

private:
    void warn(const std::string& text);
    void sortAndRebase();

    std::string fileName_;
    std::vector<uint8_t> bytes_;
    uint64_t resolution_;
    std::vector<CaptureFrame> frames_;  // in file order, until they are distributed
    std::size_t frameCount_ = 0;
    TapPortSet tapPorts_;
    std::vector<std::string> warnings_;
    uint64_t unreportedWarnings_ = 0;
};

// Reads little-endian numbers out of a capture file's bytes; the caller checks the bounds.
inline uint32_t readLittleEndian32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}
inline uint64_t readLittleEndian64(const uint8_t* at) {
    return static_cast<uint64_t>(readLittleEndian32(at)) | static_cast<uint64_t>(readLittleEndian32(at + 4)) << 32;
}

}  // namespace netsim
