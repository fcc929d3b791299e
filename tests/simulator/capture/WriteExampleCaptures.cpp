// Writes the capture files of the camera replay example into the directory given (the
// examples folder): write_example_captures examples
#include <cstdio>
#include <fstream>
#include <string>

#include "ExampleCaptures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_example_captures <directory>\n");
        return 2;
    }
    for (const auto& [name, bytes] : netsim::test::exampleCaptures()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
