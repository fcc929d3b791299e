// results_diff <expected.db> <actual.db>: exits 0 when the two results databases are equal table
// by table (time stamps aside), else prints the first difference and exits 1.

#include <exception>
#include <iostream>
#include <string>

#include "ResultsComparison.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: results_diff <expected.db> <actual.db>\n";
        return 2;
    }
    try {
        const std::string difference = netsim::test::compareResults(argv[1], argv[2]);
        if (difference.empty()) return 0;
        std::cerr << argv[2] << " differs from " << argv[1] << ": " << difference << "\n";
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
    }
    return 1;
}
