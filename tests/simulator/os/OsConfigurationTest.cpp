/*
 * Tests how an OS reads its host's SoftwareComponents section, and how task periods, release
 * offsets and rate ratios are checked. The fixture parses a Host text into a member pugixml
 * document and hands its Host element, with the source name net.orvo, to createSoftwareComponents.
 * failure turns a raised Exception into a value, so that its message, function and line() can be
 * compared. Module execution times start at 2e-6, and named components replace them.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "OsTestSupport.h"
#include "common/Exception.h"

namespace netsim::test {
namespace {

class OsConfigurationTest : public OsFixture {
protected:
    // Reads the host's SoftwareComponents section from a Host element text.
    void read(const std::string& host) {
        // In this void helper, the ASSERT returns from read only: a parse failure is recorded and
        // the test goes on.
        ASSERT_TRUE(document_.load_string(host.c_str()));
        os_.createSoftwareComponents(document_.child("Host"), "net.orvo");
    }
    // The exception the section raises, or an empty one when it raises none.
    Exception failure(const std::string& host) {
        try {
            read(host);
        } catch (const Exception& e) {
            return e;
        }
        // The "no exception" message makes any message comparison fail when nothing was thrown.
        return Exception("%s", "no exception");
    }

    // Kept as a member, the document lives for the whole test, beyond each call to read.
    pugi::xml_document document_;
};

TEST_F(OsConfigurationTest, SoftwareComponentsSetTheModulesExecutionTimes) {
    EXPECT_EQ(os_.canIf().get(), 2e-6);
    read(R"(<Host name="ECU1"><SoftwareComponents>
              <SoftwareComponent name="CAN Stack" executionTime="5e-6"/>
              <SoftwareComponent name="LIN Stack" executionTime="6e-6"/>
              <SoftwareComponent name="IP Stack" executionTime="7e-6"/>
              <SoftwareComponent name="Routing Module" executionTime="8e-6"/>
              <SoftwareComponent name="Anything" executionTime=""/>
              <SoftwareComponent name="Anything"/>
            </SoftwareComponents></Host>)");
    // CAN Stack, LIN Stack, IP Stack and Routing Module set the CAN, LIN, IP and PDU router times.
    // FlexRay and Ethernet keep 2e-6, and Anything, with an empty or missing time, is passed over
    // without error.
    EXPECT_EQ(os_.canIf().get(), 5e-6);
    EXPECT_EQ(os_.linIf().get(), 6e-6);
    EXPECT_EQ(os_.ipStack().get(), 7e-6);
    EXPECT_EQ(os_.pduRouter().get(), 8e-6);
    EXPECT_EQ(os_.flexRayIf().get(), 2e-6);
    EXPECT_EQ(os_.ethIf().get(), 2e-6);
}

TEST_F(OsConfigurationTest, SoftwareComponentsRejectBadElements) {
    struct Case {
        const char* element;
        const char* message;
        int line;
    };
    // An unknown name is reported only when a time is given, and the 100%s name must reach the
    // message as written; every failure is expected from OS::createSoftwareComponents at the given
    // line().
    const Case cases[] = {
        {R"(<C name="CAN Stack" executionTime="1e-6" priority="3"/>)",
         "Encountered a SoftwareComponentsElement with an invalid attribute: priority", 507},
        {R"(<C name="Graphics" executionTime="1e-6"/>)", "Unknown SoftwareComponent type: Graphics", 553},
        {R"(<C name="100%s" executionTime="1e-6"/>)", "Unknown SoftwareComponent type: 100%s", 553},
        {R"(<C name="CAN Stack" executionTime="-1e-6"/>)",
         "net.orvo: element 'C' with name 'CAN Stack': attribute 'executionTime' must be a finite non-negative "
         "number of seconds, not '-1e-6'",
         530},
        {R"(<C name="IP Stack" executionTime="nan"/>)",
         "net.orvo: element 'C' with name 'IP Stack': attribute 'executionTime' must be a finite non-negative "
         "number of seconds, not 'nan'",
         530},
        {R"(<C name="IP Stack" executionTime="1e400"/>)",
         "net.orvo: element 'C' with name 'IP Stack': attribute 'executionTime' must be a finite non-negative "
         "number of seconds, not '1e400'",
         530},
        {R"(<C name="IP Stack" executionTime="fast"/>)",
         "net.orvo: element 'C' with name 'IP Stack': attribute 'executionTime' must be a finite non-negative "
         "number of seconds, not 'fast'",
         530},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Exception e = failure(std::string("<Host><SoftwareComponents>") + c.element + "</SoftwareComponents></Host>");
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.function(), "OS::createSoftwareComponents");
        EXPECT_EQ(e.line(), c.line);
    }
}

TEST_F(OsConfigurationTest, TaskTimingValuesAreCheckedWhenSet) {
    for (const char* period : {"0", "-0.01", "nan", "inf", "1e400", "abc"}) {
        SCOPED_TRACE(period);
        try {
            // The constructor checks the period, and 0 fails as well, since the period must be
            // positive.
            ScheduledTask t("PduSwTx", os_.cpu(), fixed(1e-6), period);
            ADD_FAILURE() << "expected an exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("ECU1: task 'PduSwTx': attribute 'period' must be a finite positive number of "
                                  "seconds, not '") +
                          period + "'");
        }
    }
    ScheduledTask t("PduSwTx", os_.cpu(), fixed(1e-6));
    for (double offset : {-1e-3, std::nan(""), HUGE_VAL}) EXPECT_THROW(t.setReleaseTime(offset), Exception) << offset;
    // A rejected offset or ratio leaves the state as it was: no release time, and a ratio of 1.0.
    EXPECT_FALSE(t.hasReleaseTime());
    for (double ratio : {0.0, -1.0, std::nan(""), HUGE_VAL}) EXPECT_THROW(os_.setRateRatio(ratio), Exception) << ratio;
    EXPECT_EQ(os_.rateRatio(), 1.0);
}

TEST_F(OsConfigurationTest, ReceiveTasksTakeTheirModulesTimeAtActivation) {
    ScheduledTask& rx = task("CanSwRx", fixed(1e-6));
    // The task was built with 1e-6; setting its time from canIf gives the default 2e-6, which the
    // job then runs for.
    rx.setExecutionTime(os_.canIf().get());
    at(0.0, [&](double t) { os_.activate(rx, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"CanSwRx", 0.0, 2e-6}});
}

}  // namespace
}  // namespace netsim::test
