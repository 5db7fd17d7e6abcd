// Linked into every backend test program (as objects, so nothing drops it): a test during
// which an event carried a member that the event catalog does not list for its type, or
// wrote a member as another kind, fails the program. The writer only counts such members
// (see event_line.h); here the count becomes a failure with the test's name and the member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_line.h"

namespace {

std::vector<std::string>& findings() {
    static std::vector<std::string> list;
    return list;
}

class MemberFaultListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { take_event_member_faults(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        std::string last;
        const std::size_t n = take_event_member_faults(&last);
        if (n == 0) return;
        findings().push_back(std::string(info.test_suite_name()) + "." + info.name() + ": " + std::to_string(n) +
                             " member(s) outside the event catalog, the last " + last);
    }
};

class MemberFaultCheck : public ::testing::Environment {
public:
    void TearDown() override {
        for (const std::string& f : findings()) ADD_FAILURE() << f;
    }
};

bool install() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new MemberFaultListener);
    ::testing::AddGlobalTestEnvironment(new MemberFaultCheck);
    return true;
}

[[maybe_unused]] const bool g_installed = install();

}  // namespace
