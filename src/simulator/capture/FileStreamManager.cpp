#include "simulator/capture/FileStreamManager.h"

#include "common/Exception.h"
#include "simulator/capture/HeaStream.h"
#include "simulator/capture/PcapStream.h"

namespace netsim {

std::unique_ptr<FileStream> FileStreamManager::createFileStream(const std::string& path) {
    // The extension belongs to the file's own name, not to a directory above it.
    const std::size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        throw Exception("simulator/FileStreamManager", "FileStreamManager::createFileStream", 0,
                        "No capture file extension: %s", path.c_str());
    const std::string extension = path.substr(dot + 1);
    if (extension == "hea") return std::make_unique<HeaStream>();
    if (extension == "pcap") return std::make_unique<PcapStream>();
    throw Exception("simulator/FileStreamManager", "FileStreamManager::createFileStream", 0,
                    "Unrecognized capture file extension: %s", path.c_str());
}

FileStream& FileStreamManager::getOrCreate(const std::string& path) {
    // Linear: a model names a handful of capture files, and only while it is assembled.
    for (const auto& stream : streams_)
        if (stream->fileName() == path) return *stream;
    std::unique_ptr<FileStream> stream = createFileStream(path);
    stream->openCaptureFile(path);
    if (warnings_)
        for (const std::string& warning : stream->warnings()) warnings_(warning);
    streams_.push_back(std::move(stream));
    return *streams_.back();
}

}  // namespace netsim
