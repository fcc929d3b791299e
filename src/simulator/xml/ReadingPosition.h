#pragma once

#include <string>

#include <pugixml.hpp>

namespace netsim {

// Where in the topology file the reader stands while a model loads: the element whose
// attributes were read last. When a load fails, the element the reader was at is most often
// the one at fault, and in a file of thousands of lines its line number finds it at once.
// Kept per thread, since each thread loads its own model.
class ReadingPosition {
public:
    // The attribute readers call it for each element they read.
    static void reach(pugi::xml_node element) noexcept;
    // Forgets the element: nothing read since is known to be at fault.
    static void forget() noexcept;

    // After a failed load: keeps "<path>:<line>, <Element> '<full name>'" of the element
    // reached last, when the message is about it (quotes its type, its name or one it lies in,
    // or one of its values); a message about something else keeps nothing, since a wrong place
    // is worse than none.
    static void keepFailure(const std::string& path, const std::string& message);
    // What keepFailure kept, empty when the last load kept nothing; cleared by forget().
    static const std::string& failure() noexcept;
    static void clearFailure() noexcept;

    // "<Element> '<full name>'": the full name joins the names of the element and of every
    // named element it lies in with "."; an element without a name is "<Element> in '<full
    // name of the nearest named one>'", or its element name alone.
    static std::string describe(pugi::xml_node element);
};

}  // namespace netsim
