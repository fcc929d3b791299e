// Writes the summary of a results database to standard output; the script that regenerates
// the regression summaries uses it.
#include <cstdio>
#include <exception>

#include "RunSummary.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: run_summary <results database>\n");
        return 2;
    }
    try {
        std::fputs(netsim::test::summarizeRun(argv[1]).c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
