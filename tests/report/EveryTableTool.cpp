// Writes the results database of one run that fills every results table, for the browser
// test to report on next to the example network (which drops no frame and counts no packet).
//   report_every_table <database>

#include <filesystem>
#include <iostream>

#include "report/ResultsBuilder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: report_every_table <database>\n";
        return 2;
    }
    std::filesystem::remove(argv[1]);
    netsim::report::test::writeEveryTable(argv[1]);
    return 0;
}
