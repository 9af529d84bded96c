/*
 * Checks how a binding's current path is compared with its initial one. The call returns a verdict
 * and may also rewrite the initial path, so each case states both the result and what the initial
 * path holds afterwards.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "request/Binding.h"

using framix::request::BindingCheck;

namespace {

struct BindingCase
{
    const char* label;
    QByteArray current;
    QByteArray initial;
    BindingCheck result;
    QByteArray initialAfter;
};

void PrintTo(const BindingCase& c, std::ostream* out)
{
    *out << c.label;
}

class BindingTest : public testing::TestWithParam<BindingCase>
{
};

TEST_P(BindingTest, ComparesWithInitialPath)
{
    const BindingCase& c = GetParam();
    // A copy, because checkBinding() may change its second argument and the parameter is const.
    QByteArray initial = c.initial;
    EXPECT_EQ(framix::request::checkBinding(c.current, initial), c.result);
    EXPECT_EQ(initial, c.initialAfter);
}

// One missing selector at the end is tolerated: "Doc/list(5)" still matches "Doc/list(5)(6)", but
// "Doc/list" has lost two and does not. A gained selector is never accepted, nor is an empty
// current path against a filled one. Only an empty initial path is filled in, with the current
// one.
INSTANTIATE_TEST_SUITE_P(
    Paths, BindingTest,
    testing::Values(
        BindingCase{"samePath", "Doc(3)/list", "Doc(3)/list", BindingCheck::InSync, "Doc(3)/list"},
        BindingCase{"bothEmpty", "", "", BindingCheck::InSync, ""},
        BindingCase{"lostLastSelector", "Doc(3)/list", "Doc(3)/list(5)", BindingCheck::InSync,
                    "Doc(3)/list(5)"},
        BindingCase{"lostOneOfTwoSelectors", "Doc/list(5)", "Doc/list(5)(6)", BindingCheck::InSync,
                    "Doc/list(5)(6)"},
        BindingCase{"lostTwoSelectors", "Doc/list", "Doc/list(5)(6)", BindingCheck::OutOfSync,
                    "Doc/list(5)(6)"},
        BindingCase{"selectorOnlyAtStart", "", "(1)", BindingCheck::OutOfSync, "(1)"},
        BindingCase{"firstFill", "Doc/list", "", BindingCheck::Adopted, "Doc/list"},
        BindingCase{"currentEmptied", "", "Doc/list", BindingCheck::OutOfSync, "Doc/list"},
        BindingCase{"currentEmptiedWithSelector", "", "Doc(1)", BindingCheck::OutOfSync, "Doc(1)"},
        BindingCase{"gainedSelector", "Doc/list(1)", "Doc/list", BindingCheck::OutOfSync,
                    "Doc/list"},
        BindingCase{"otherPath", "Other/list", "Doc/list(2)", BindingCheck::OutOfSync,
                    "Doc/list(2)"}),
    [](const testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.label); });

}  // namespace
