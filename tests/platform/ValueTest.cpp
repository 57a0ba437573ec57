/*
 * Pins down how Value converts: a number is read as another numeric type only when nothing is
 * lost, other kinds do not convert into each other, and a failed read or lookup gives an empty
 * result.
 */
#include "platform/Value.h"

#include <gtest/gtest.h>

using velmor::platform::Value;
using velmor::platform::ValueDict;

TEST(ValueTest, NumbersReadAsIntegersOnlyWhenExact)
{
    EXPECT_EQ(Value(5.0).asInt64(), 5);
    EXPECT_FALSE(Value(5.5).asInt64().has_value());
    EXPECT_EQ(Value(5.5).asDouble(), 5.5);
    EXPECT_EQ(Value(7).asDouble(), 7.0);
    EXPECT_FALSE(Value(-1).asUInt32().has_value());
    // 2 to the 40th needs more than 32 bits, so the read is refused and not cut down to the low
    // bits, which would be 0.
    EXPECT_FALSE(Value(static_cast<long long>(1) << 40).asUInt32().has_value());
    EXPECT_EQ(Value(static_cast<unsigned long>(UINT64_MAX)).asUInt64(), UINT64_MAX);
    EXPECT_FALSE(Value(static_cast<unsigned long>(UINT64_MAX)).asInt64().has_value());
}

TEST(ValueTest, KindsNeverReadAsEachOther)
{
    EXPECT_FALSE(Value(true).asInt64().has_value());
    EXPECT_FALSE(Value(1).asBool().has_value());
    EXPECT_FALSE(Value("5").asInt64().has_value());
    EXPECT_FALSE(Value(5).asString().has_value());
}

TEST(ValueTest, DictionaryLookupOfMissingOrMistypedIsNone)
{
    Value d(ValueDict{{"id64", Value(static_cast<unsigned long>(42))}});
    EXPECT_EQ(d["id64"].asUInt64(), 42u);
    EXPECT_TRUE(d["missing"].isNone());
    // Indexing something that is not a dictionary also gives none.
    EXPECT_TRUE(Value(3)["id64"].isNone());
}
