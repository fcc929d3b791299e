#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {

// The message of the engine error the action raises, or "" when it raises none.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return "";
}

// Loads the file into a fresh engine context whose generator has the seed, and returns the
// load's error message with the file's path written as '@', or "" when it loads. The context
// stays for the caller to look into.
inline std::string modelLoadError(const std::string& path, uint32_t seed = 42) {
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(seed);
    try {
        context.systemModel().load(path);
    } catch (const Exception& e) {
        const std::string& message = e.message();
        std::string text;
        std::size_t from = 0;
        for (std::size_t at; (at = message.find(path, from)) != std::string::npos; from = at + path.size())
            text.append(message, from, at - from).append("@");
        return text.append(message, from);
    }
    return "";
}

// Loads and boots the file in a fresh context whose generator has seed 1, for the tests that
// feed readers damaged input: an engine error is noted under the function that raised it, and
// anything else fails the test.
inline void loadAndBootNotingEngineErrors(const std::string& path, std::set<std::string>& raisedBy) {
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(1);
    try {
        context.systemModel().load(path);
        double longestPeriod = 0.0;
        context.systemModel().bootDevices(longestPeriod);
    } catch (const Exception& e) {
        raisedBy.insert(e.function());
        EXPECT_FALSE(e.message().empty() || e.function().empty()) << "'" << e.message() << "'";
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an engine error: " << e.what();
    }
    EngineContext::destroy();
}

}  // namespace netsim::test
