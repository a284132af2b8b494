/*
 * Checks the text of percent values and that arithmetic on them stays percent; the cell holds the
 * fraction, so 0.5 stands for 50%, and only the text is multiplied by 100.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "action_call.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"

using namespace zel;
using namespace zel::test;

namespace {

Cell pct(double fraction) { return float_cell(fraction, Type::percent); }

class PercentTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_datatypes(); }
    const ActionRow& row = registry().actions(Type::percent);
};

// Form shows 13 digits; mold the shortest text that the lexer reads back as the value.
TEST_F(PercentTest, FormAndMoldShowTheValueTimes100) {
    struct Case {
        double fraction;
        const char* formed;
        const char* molded;
    };
    // A third gives 13 digits when formed and 16 when molded. 1e-18 is too small for form and
    // shows as 0. Infinity and NaN lose the percent sign in form but keep it in mold.
    const Case cases[] = {
        {1e-20, "0%", "1e-18%"},
        {1e20, "1e22%", "1e22%"},
        {1.0 / 3, "33.33333333333%", "33.33333333333333%"},
        {INFINITY, "1.#INF", "1.#INF%"},
        {NAN, "1.#NaN", "1.#NaN%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formed(pct(c.fraction)), c.formed) << c.fraction;
        EXPECT_EQ(molded(pct(c.fraction)), c.molded) << c.fraction;
    }
}

TEST_F(PercentTest, UnaryActionsKeepThePercent) {
    Cell value = pct(-0.5);
    EXPECT_TRUE(row.on_absolute(&value)->is(Type::percent));
    EXPECT_EQ(float_::get(value), 0.5);
    // The action before changed the cell in place, so this negates 0.5.
    EXPECT_TRUE(row.on_negate(&value)->is(Type::percent));
    EXPECT_EQ(float_::get(value), -0.5);
    Cell squared = pct(0.5);
    Cell two = integer::cell(2);
    EXPECT_TRUE(row.on_power(&squared, &two)->is(Type::percent));
    // The fraction is squared, not the shown number: 50% gives 25%.
    EXPECT_EQ(float_::get(squared), 0.25);
    Cell bound = pct(0.5);
    EXPECT_TRUE(row.on_random(&bound, false, false, false)->is(Type::percent));
    EXPECT_LE(float_::get(bound), 0.5);
}

}  // namespace
