// Text forms of floats, date-times, UUIDs and names, and the SQL texts of a descriptor.
#include "zavropos/app/common/model/value_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "gtest/gtest.h"
#include "tests/scoped_zone.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/common/model/uuid.h"

namespace zavropos::model {
namespace {

// Checks the text forms of floats, times, UUIDs and names, and the SQL built from record
// descriptors. Most tests are round trips: a value is written, read back and compared, with fixed
// texts beside them to pin the exact form. Tables of cases drive the loops, and the failing case
// is streamed into most messages. Times without a zone go through the process's local zone, so
// exact offsets are checked only where a zone has been set.
TEST(FloatTextTest, ShortestDecimalThatReadsBackTheSameFloat) {
  struct Case {
    float in;
    const char* text;
    double dec;
  };
  // 16777217 does not fit a float's 24-bit significand, so the literal is already 16777216 before
  // the call. That value is also the first one past FloatAsDecimal's whole-number shortcut, so it
  // takes the route through text.
  for (const Case& c :
       {Case{0.1f, "0.1", 0.1}, Case{12.37f, "12.37", 12.37}, Case{0.29f, "0.29", 0.29},
        Case{5.0f, "5", 5.0}, Case{-11.06f, "-11.06", -11.06}, Case{0.0f, "0", 0.0},
        Case{16777217.0f, "16777216", 16777216.0}}) {
    EXPECT_EQ(FloatText(c.in), c.text);
    // Exact comparison is right here: both sides are the double nearest to the same short decimal.
    EXPECT_EQ(FloatAsDecimal(c.in), c.dec) << c.text;
  }
}

TEST(FloatTextTest, TheDecimalAlwaysReadsBackAsTheSameFloat) {
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937 gen(7);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns, not random numbers from a range, reach all exponents, both signs and
    // the subnormals.
    uint32_t b = bits(gen);
    float f;
    std::memcpy(&f, &b, sizeof f);
    // NaN is unequal even to itself, so the comparison below could not hold for it; it has its own
    // check at the end.
    if (!std::isfinite(f)) continue;
    ASSERT_EQ(static_cast<float>(FloatAsDecimal(f)), f) << FloatText(f);
  }
  // Values past every integer type (a price a page or a server may send) and the non-finite ones
  // widen without being converted to an integer on the way.
  for (float f :
       {4.4444445e33f, -3.0e38f, std::numeric_limits<float>::max(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(static_cast<float>(FloatAsDecimal(f)), f) << FloatText(f);
  }
  EXPECT_TRUE(std::isnan(FloatAsDecimal(std::numeric_limits<float>::quiet_NaN())));
}

TEST(TimeTextTest, StoredAndJsonFormsReadBack) {
  TimePoint t(std::chrono::seconds(1710725400));  // 2024-03-18 01:30:00 UTC
  TimePoint back;
  // The stored form carries no offset. It reads back because writer and reader use the same local
  // zone, whichever that is.
  ASSERT_TRUE(ParseTime(TimeSqlText(t), back));
  EXPECT_EQ(back, t);
  ASSERT_TRUE(ParseTime(TimeJsonText(t), back));
  EXPECT_EQ(back, t);
  // Ten characters of date, a blank and eight of time; a whole second adds no fraction.
  EXPECT_EQ(TimeSqlText(t).size(), 19u);

  // The fraction is formatted as .250000000 and its trailing zeros are dropped, which leaves .25.
  TimePoint frac = t + std::chrono::microseconds(250000);
  EXPECT_NE(TimeSqlText(frac).find(".25"), std::string::npos);
  ASSERT_TRUE(ParseTime(TimeJsonText(frac), back));
  EXPECT_EQ(back, frac);
}

TEST(TimeTextTest, EveryYearFromOneToNineThousandNineHundredNinetyNineStaysItself) {
  // The 1677 and 2262 entries lie at the limits of a signed 64-bit count of nanoseconds from 1970,
  // where a clock of that resolution would wrap. The last entry needs steps of 100 nanoseconds to
  // survive.
  const char* texts[] = {"0001-01-01 00:00:00", "1600-01-01 00:00:00",
                         "1677-09-21 00:12:43", "2262-04-12 00:00:00",
                         "9999-12-31 23:59:59", "9999-12-31 23:59:59.9999999"};
  // The lowest possible value, so the first text passes the order check too.
  TimePoint previous = TimePoint::min();
  for (const char* text : texts) {
    TimePoint t;
    ASSERT_TRUE(ParseTime(text, t)) << text;
    EXPECT_EQ(TimeSqlText(t), text);
    TimePoint back;
    ASSERT_TRUE(ParseTime(TimeJsonText(t), back)) << TimeJsonText(t);
    EXPECT_EQ(back, t) << text;
    EXPECT_LT(previous, t) << text;  // in order: nothing wrapped
    previous = t;
  }
  TimePoint end;
  ASSERT_TRUE(ParseTime("9999-12-31", end));
  EXPECT_EQ(TimeSqlText(end), "9999-12-31 00:00:00");
}

// In the tills' own zone, whose offset before 1901 had seconds (local mean time).
TEST(TimeTextTest, EveryYearStaysItselfInTheTillsZoneToo) {
  // Must be in force before the first ParseTime, since parsing and formatting both consult the
  // process's local zone.
  zavropos::testing::ScopedZone zone("Asia/Shanghai");
  for (const char* text : {"0001-01-01 00:00:00", "1600-01-01 00:00:00", "1900-06-01 12:00:00",
                           "2024-03-18 09:30:00", "9999-12-31 23:59:59"}) {
    TimePoint t;
    ASSERT_TRUE(ParseTime(text, t)) << text;
    EXPECT_EQ(TimeSqlText(t), text);
    TimePoint back;
    // The 1900 case is written in UTC, because its offset of +08:05:43 has no whole minutes:
    // 12:00:00 local becomes 03:54:17Z. Reading that back must give the same moment.
    ASSERT_TRUE(ParseTime(TimeJsonText(t), back)) << TimeJsonText(t);
    EXPECT_EQ(back, t) << text << " as " << TimeJsonText(t);
  }
  TimePoint now;
  ASSERT_TRUE(ParseTime("2024-03-18 09:30:00", now));
  EXPECT_EQ(TimeJsonText(now), "2024-03-18T09:30:00+08:00");
}

TEST(TimeTextTest, ReadsTheFormsOthersWrite) {
  TimePoint utc(std::chrono::seconds(1710725400));
  struct Case {
    const char* text;
    bool ok;
  };
  // All of these name one moment. For the -05:00 case, 20:30 on the 17th plus five hours is 01:30
  // UTC on the 18th.
  for (const Case& c :
       {Case{"2024-03-18T01:30:00Z", true}, Case{"2024-03-18T09:30:00+08:00", true},
        Case{"2024-03-18 09:30:00 +0800", true}, Case{"2024-03-17T20:30:00-05:00", true},
        Case{"2024-03-18T01:30:00.000Z", true}}) {
    TimePoint t;
    ASSERT_EQ(ParseTime(c.text, t), c.ok) << c.text;
    EXPECT_EQ(t, utc) << c.text;
  }
  TimePoint t, untouched(std::chrono::seconds(5));
  // Only success is checked, since the moment these texts stand for depends on the local zone.
  EXPECT_TRUE(ParseTime("2024-03-18", t));
  EXPECT_TRUE(ParseTime("2024-03-18 09:30", t));
  // The cases fail at different stages: "2024-03-18X" leaves a character unread, "2024-13-01"
  // passes the digit checks but not the month range, and "9:30" lacks the second hour digit.
  for (const char* bad : {"", "2024-3-18", "2024-03-18X", "abc", "2024-13-01", "2024-03-18 9:30"}) {
    t = untouched;
    EXPECT_FALSE(ParseTime(bad, t)) << bad;
    // A caller may keep a default in t, so a refused text must not touch it.
    EXPECT_EQ(t, untouched);
  }
}

TEST(UuidTest, TextFormsAndRandomVersion4) {
  Uuid u = NewUuid();
  // Holds whatever the random bytes are, because the version and variant bits are never all zero.
  EXPECT_NE(u, Uuid{});
  EXPECT_EQ(u.bytes[6] >> 4, 4);
  EXPECT_EQ(u.bytes[8] & 0xc0, 0x80);
  std::string text = u.ToString();
  ASSERT_EQ(text.size(), 36u);
  Uuid back;
  ASSERT_TRUE(Uuid::Parse(text, back));
  EXPECT_EQ(back, u);
  // Two values share 122 random bits only with negligible probability.
  EXPECT_NE(NewUuid(), u);
  EXPECT_EQ(Uuid{}.ToString(), "00000000-0000-0000-0000-000000000000");
  ASSERT_TRUE(Uuid::Parse("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", back));
  EXPECT_EQ(back.ToString(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  ASSERT_TRUE(Uuid::Parse("6ba7b8109dad11d180b400c04fd430c8", back));
  // In turn: no text, 35 characters, a letter outside a to f, and a wrong character where a hyphen
  // belongs.
  for (const char* bad :
       {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "zba7b810-9dad-11d1-80b4-00c04fd430c8",
        "6ba7b810+9dad-11d1-80b4-00c04fd430c8"}) {
    EXPECT_FALSE(Uuid::Parse(bad, back)) << bad;
  }
}

TEST(NameTest, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(EqualFoldAscii("ImagePath", "imagepath"));
  EXPECT_FALSE(EqualFoldAscii("ImagePath", "imagepat"));
  // The three UTF-8 bytes of the first character compare unchanged; the difference is a against b
  // after folding.
  EXPECT_FALSE(EqualFoldAscii("值A", "值b"));
  EXPECT_TRUE(EqualFoldAscii("值A", "值a"));
}

TEST(SqlTextTest, ColumnTypeIsTheDeclarationBeforeItsConstraints) {
  struct Case {
    const char* decl;
    const char* type;
  };
  for (const Case& c :
       {Case{"varchar(20) not NULL collate nocase", "varchar(20)"}, Case{"long default(0)", "long"},
        Case{"integer primary key autoincrement", "integer"},
        Case{"numeric(3, 0) NULL", "numeric(3, 0)"}, Case{"char(9) null default ('')", "char(9)"},
        Case{"varchar(19)", "varchar(19)"}, Case{"nvarchar(500) null", "nvarchar(500)"},
        Case{"integer not null primary key autoincrement", "integer"}, Case{"", ""}}) {
    // The type may contain a blank inside its parentheses, as numeric(3, 0) does, so cutting at
    // the first blank would not do.
    EXPECT_EQ(ColumnType(c.decl), c.type) << c.decl;
  }
}

TEST(SqlTextTest, CreationStatementListsColumnsInOrderThenConstraints) {
  EXPECT_EQ(
      CreateTableSql<TSysSystem>(),
      "CREATE TABLE IF NOT EXISTS \"t_sys_system\" (\"sys_var_id\" varchar(20) not NULL collate "
      "nocase, \"sys_var_value\" varchar(40) collate nocase, constraint pk_t_sys_system primary "
      "key (sys_var_id))");
  // The payment lines: the row number has no field, voucher_hexid is left to the upgrade.
  std::string pay = CreateTableSql<TRmPayflow>();
  // Position 0 makes this a check of how the statement begins, without spelling out each column.
  EXPECT_EQ(pay.find("CREATE TABLE IF NOT EXISTS \"t_rm_payflow\" (\"com_no\" integer primary key "
                     "autoincrement, \"flow_no\" varchar(20) not NULL collate nocase,"),
            0u);
  EXPECT_EQ(pay.find("voucher_hexid"), std::string::npos);
  EXPECT_EQ(pay.find("pay_name"), std::string::npos);
  // The last parenthesis closes the whole column list, so this also shows that nothing follows
  // AccFlag.
  EXPECT_NE(pay.find("\"AccFlag\" varchar(10) null default(''))"), std::string::npos);
  auto idx = CreateIndexSqls<TRmPayflow>();
  ASSERT_EQ(idx.size(), 3u);
  EXPECT_EQ(
      idx[0],
      "CREATE INDEX IF NOT EXISTS \"idx_t_rm_payflow_flow_no\" ON \"t_rm_payflow\" (flow_no)");
  EXPECT_EQ(idx[1],
            "CREATE INDEX IF NOT EXISTS \"idx_t_rm_payflow_oper_id_oper_date\" ON "
            "\"t_rm_payflow\" (oper_id, oper_date)");
  EXPECT_EQ(idx[2],
            "CREATE INDEX IF NOT EXISTS \"idx_t_rm_payflow_cashier_no_oper_date\" ON "
            "\"t_rm_payflow\" (cashier_no, oper_date)");
  EXPECT_TRUE(CreateIndexSqls<TSysSystem>().empty());
  // A quote inside a name is doubled, which is how SQL keeps it from ending the quoted name.
  EXPECT_EQ(QuoteName("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace zavropos::model
