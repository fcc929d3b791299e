#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/ResultsMerge.h"

// libFuzzer entry: the input is a part handed to the merge as it comes. The merge either takes
// it or refuses it with a MergeError; any other exception escapes and is reported as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path directory = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-merge-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    const std::filesystem::path part = directory / "part.db";
    std::ofstream(part, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    try {
        netsim::ResultsMerge merge(directory / "merged.db");
        merge.add(part);
        merge.commit();
    } catch (const netsim::MergeError&) {
    }
    return 0;
}
