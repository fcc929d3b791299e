#include "report/NaturalOrder.h"

#include <cstddef>

namespace netsim::report {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Leading zeros do not change a number's value; the shorter run of significant
            // digits is the smaller number, and equal lengths compare digit by digit.
            std::size_t startA = i, startB = j;
            while (startA < a.size() && a[startA] == '0') ++startA;
            while (startB < b.size() && b[startB] == '0') ++startB;
            std::size_t endA = startA, endB = startB;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            const std::size_t lengthA = endA - startA, lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB;
            const int order = a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
            if (order != 0) return order < 0;
            // Equal numbers: fewer leading zeros first, so that the order stays strict.
            if (startA - i != startB - j) return startA - i < startB - j;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

}  // namespace netsim::report
