#pragma once
// Names for the cases of a parameterised test: a case's `name` says in words what it is, and
// the test's name is that with every character a test name cannot hold made '_'. Given as the
// last argument of INSTANTIATE_TEST_SUITE_P.
#include <cctype>
#include <string>

namespace case_names {

struct FromCaseName {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo &info) const {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
};

}  // namespace case_names
