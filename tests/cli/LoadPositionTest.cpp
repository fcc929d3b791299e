#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimulatorProgram.h"

namespace netsim::cli::test {
namespace {

// Two hosts on one link (line 12); the second port of H1 (line 7) is what each case puts there.
std::string network(const std::string& secondPort, const std::string& link = "H2.P1") {
    return "<?xml version=\"1.0\"?>\n"
           "<Network version=\"40\">\n"
           "  <Hosts>\n"
           "    <Host name=\"H1\">\n"
           "      <EthernetPorts>\n"
           "        <EthernetPort name=\"P1\" portNumber=\"1\"/>\n"
           "        " + secondPort + "\n"
           "      </EthernetPorts>\n"
           "    </Host>\n"
           "    <Host name=\"H2\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts></Host>\n"
           "  </Hosts>\n"
           "  <EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" portB=\"" + link + "\"/></EthernetLinks>\n"
           "</Network>\n";
}

std::string withPath(std::string text, const std::string& path) {
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
    return text;
}

// A failed load names, after the engine's message, the line and the element the reader was at,
// when the message is about that element: by its type, its name or the one it lies in, or one
// of its values.
TEST(LoadPosition, FollowsTheEngineErrorWhenTheMessageIsAboutTheElement) {
    struct Case {
        const char* label;
        std::string content;
        std::vector<std::string> errors;  // the error lines; "@" stands for the file's path
    };
    const std::vector<Case> cases = {
        {"unknown attribute", network(R"(<EthernetPort name="P2" portNumber="2" bitrate="fast"/>)"),
         {"[error] @: element 'EthernetPort': attribute 'bitrate' not valid", "[error] at @:7, EthernetPort 'H1.P2'"}},
        {"bad value", network(R"(<EthernetPort name="P2" portNumber="2" macAddress="zz"/>)"),
         {"[error] @: EthernetPort-element 'P2', attribute 'macAddress': invalid value 'zz', must be six hexadecimal "
          "octets separated by ':'",
          "[error] at @:7, EthernetPort 'H1.P2'"}},
        {"a value that names nothing", network(R"(<EthernetPort name="P2" portNumber="2"/>)", "H2.P9"),
         {"[error] Host 'H2' has no EthernetPort named 'P9'", "[error] at @:12, Link 'L1'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        const std::string file = scratch.write("network.orvo", c.content);
        ProgramRun run = runSimulator({"-t", "0.001", "-experimental", file}, scratch);
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        std::vector<std::string> errors;
        for (const std::string& line : run.lines())
            if (line.starts_with("[error]")) errors.push_back(line);
        std::vector<std::string> expected;
        for (const std::string& error : c.errors) expected.push_back(withPath(error, file));
        EXPECT_EQ(errors, expected);
    }
}

}  // namespace
}  // namespace netsim::cli::test
