#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/capture/FileStream.h"

namespace netsim {

// The model's capture files, each read once however many ports replay it.
class FileStreamManager {
public:
    using WarningSink = std::function<void(const std::string&)>;

    // Damaged records of the files read are reported to warnings.
    explicit FileStreamManager(WarningSink warnings = {}) : warnings_(std::move(warnings)) {}
    FileStreamManager(const FileStreamManager&) = delete;
    FileStreamManager& operator=(const FileStreamManager&) = delete;

    // The stream of the file at path, read now when it is new; the extension picks the
    // reader: "pcap" or "hea".
    FileStream& getOrCreate(const std::string& path);
    std::size_t size() const { return streams_.size(); }

    static std::unique_ptr<FileStream> createFileStream(const std::string& path);

private:
    WarningSink warnings_;
    std::vector<std::unique_ptr<FileStream>> streams_;
};

}  // namespace netsim
