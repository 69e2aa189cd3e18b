/*
 * Tests the mail-date routines: parsing stamp text into a TDateTime of local wall-clock time,
 * formatting a local time back with the offset in force, reading zone tokens and the local bias,
 * and matching month names against the language rows and the extra table. Each test pins TZ
 * through PinnedZone, so results never depend on the machine's own zone. The fixture also sets the
 * C locale and checks that the zone files the tests name exist. Expected values are built on their
 * own with timegm and localtime_r, shifted into TDateTime days, and compared within a hundredth of
 * a second.
 */
#include "mime/maildates.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

using namespace mime;

namespace {

// Pins the time zone (and the C locale) for one test and restores them after.
class PinnedZone {
public:
    // Any existing TZ is saved before it is overwritten, so the destructor can put back exactly
    // what the caller had. tzset is needed because localtime_r is not required to reread TZ, and
    // without it the old zone could stay in use.
    explicit PinnedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // When TZ was absent at construction it is unset again rather than set to an empty string,
    // since an empty TZ need not mean the same as none.
    ~PinnedZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Copying is deleted because two copies would each restore TZ in their destructors, the later
    // one undoing the earlier.
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    // Empty when TZ was unset at construction, which keeps unset apart from set-to-empty.
    std::optional<std::string> saved_;
};

class MailDates : public ::testing::Test {
protected:
    // The C locale keeps results from varying with the machine's locale. A fatal ASSERT in SetUp
    // skips the test body, so a missing zone file gives one clear message instead of many wrong
    // offsets.
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        for (const char* zone : {"Europe/Berlin", "America/New_York"})
            ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone))
                << "package tzdata is missing";
    }
};

// One second as a fraction of a TDateTime day. The tests allow kSecond / 100, about 10 ms, of
// floating error.
constexpr double kSecond = 1.0 / 86400;

struct Stamp {
    int year, month, day, hour, minute, second;
};

// Reads the stamp as UTC: timegm ignores the pinned zone, so {1970,1,2,0,0,0} gives 86400 whatever
// TZ holds.
time_t UtcSeconds(const Stamp& s) {
    struct tm tm {};
    tm.tm_year = s.year - 1900;
    tm.tm_mon = s.month - 1;
    tm.tm_mday = s.day;
    tm.tm_hour = s.hour;
    tm.tm_min = s.minute;
    tm.tm_sec = s.second;
    return timegm(&tm);
}

// A wall-clock reading as a TDateTime, whatever zone it belongs to.
TDateTime WallClock(const Stamp& s) { return 25569.0 + static_cast<double>(UtcSeconds(s)) / 86400; }

// The local TDateTime of a UTC instant under the pinned zone.
TDateTime LocalOfUtc(const Stamp& s) {
    // tm_gmtoff is the offset east of UTC in force at that very instant, so adding it gives the
    // local reading; 13:03:07 UTC on 5 Mar 2019 in Berlin has +3600 and becomes 14:03:07. The same
    // 25569-day shift as WallClock turns the seconds into TDateTime days.
    const time_t t = UtcSeconds(s);
    struct tm tm {};
    localtime_r(&t, &tm);
    return 25569.0 + static_cast<double>(t + tm.tm_gmtoff) / 86400;
}

// Pairs a stamp text with the UTC instant it must denote; the main test compares against that
// instant's local time in each pinned zone.
struct DateCase {
    const char* text;
    Stamp utc;
};

// Worked examples: "GMT+1" yields 14:03:07 UTC, so the +1 after GMT is not applied. "EST DST" is
// an hour earlier in UTC than "EST", while "DST EST" equals plain EST. "+130" turns 13:30:57 into
// 12:00:57. A missing time is midnight at +0100, i.e. 23:00 UTC the day before. Years 0–31 become
// 20xx, 32–99 become 19xx, and three digits add 1900. 67555 keeps its low 16 bits: 67555 − 65536 =
// 2019. "31 Feb" clamps to the month's last day, and 2100 is no leap year.
const DateCase kDateCases[] = {
    {"Tue, 5 Mar 2019 14:03:07 +0100", {2019, 3, 5, 13, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 -0500", {2019, 3, 5, 19, 3, 7}},
    {"Fri, 5 Jul 2019 14:03:07 +0100", {2019, 7, 5, 13, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 est", {2019, 3, 5, 19, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 +0000 (EST)", {2019, 3, 5, 14, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 GMT+1", {2019, 3, 5, 14, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 +05:30", {2019, 3, 5, 9, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 EST DST", {2019, 3, 5, 18, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 DST EST", {2019, 3, 5, 19, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 BST", {2019, 3, 5, 15, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 #0500", {2019, 3, 5, 19, 3, 7}},
    // A zone of three digits has an hour of one digit.
    {"Mon, 21 Aug 95 13:30:57 -600", {1995, 8, 21, 19, 30, 57}},
    {"Mon, 21 Aug 95 13:30:57 +130", {1995, 8, 21, 12, 0, 57}},
    // Other short numeric zones carry no offset: UTC.
    {"Tue, 5 Mar 2019 14:03:07 +1", {2019, 3, 5, 14, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 -05", {2019, 3, 5, 14, 3, 7}},
    {"Tue, 5 Mar 2019 14:03:07 -6A0", {2019, 3, 5, 14, 3, 7}},
    // The blank after the day name's comma may be missing.
    {"Mon,7 Dec 2026 10:00:00 +0100", {2026, 12, 7, 9, 0, 0}},
    {"Mon, 7 Dec 2026", {2026, 12, 7, 0, 0, 0}},
    // A leap second stays on its day, as the second before it.
    {"Sat, 31 Dec 2016 23:59:60 +0000", {2016, 12, 31, 23, 59, 59}},
    {"Sun, 1 Jan 2017 00:59:60 +0100", {2016, 12, 31, 23, 59, 59}},
    {"Sat, 31 Dec 2016 23:59:61 +0000", {2016, 12, 31, 0, 0, 0}},
    // Fractions of seconds and appended letters fall away.
    {"5 Mar 2019 14:03:07.999 +0000", {2019, 3, 5, 14, 3, 7}},
    {"5 Mar 2019 14:03:07Z", {2019, 3, 5, 14, 3, 7}},
    // A time of hours and minutes has 0 seconds.
    {"Wed, 20 Dec 95 19:59 CST", {1995, 12, 21, 1, 59, 0}},
    {"5 Mar 2019 14:03 +0100", {2019, 3, 5, 13, 3, 0}},
    {"5 Mar 2019 9:5 +0100", {2019, 3, 5, 8, 5, 0}},
    // An impossible or missing time leaves midnight in the stamp's zone.
    {"5 Mar 2019 25:03:07 +0100", {2019, 3, 4, 23, 0, 0}},
    {"5 Mar 2019 24:00 +0100", {2019, 3, 4, 23, 0, 0}},
    {"5 Mar 2019 14: +0100", {2019, 3, 4, 23, 0, 0}},
    {"5 Mar 2019 +0100", {2019, 3, 4, 23, 0, 0}},
    // Two- and three-digit years.
    {"5 Mar 19", {2019, 3, 5, 0, 0, 0}},
    {"5 Mar 31", {2031, 3, 5, 0, 0, 0}},
    {"5 Mar 32", {1932, 3, 5, 0, 0, 0}},
    {"5 Mar 99", {1999, 3, 5, 0, 0, 0}},
    {"5 Mar 100", {2000, 3, 5, 0, 0, 0}},
    {"5 Mar 999", {2899, 3, 5, 0, 0, 0}},
    // Only the low 16 bits of a year count; a number beyond 32 bits is no number.
    {"5 Mar 67555", {2019, 3, 5, 0, 0, 0}},
    {"5 Mar 2019 99999999999", {2019, 3, 5, 0, 0, 0}},
    // Token shapes.
    {"5-Mar-2019 14:03:07 +0000", {2019, 3, 5, 14, 3, 7}},
    {"Mar 5, 2019", {2019, 3, 1, 0, 0, 0}},
    {"31 Feb 2019", {2019, 2, 28, 0, 0, 0}},
    {"31 Feb 2020", {2020, 2, 29, 0, 0, 0}},
    {"31 Feb 2100", {2100, 2, 28, 0, 0, 0}},
    {"tue,   5   mar   2019   14:03:07   +0000", {2019, 3, 5, 14, 3, 7}},
    // Month names of other languages, as the fixed bytes of their code pages.
    {"5 f\xE9v 2019", {2019, 2, 5, 0, 0, 0}},
    {"5 ao\xFB 2019", {2019, 8, 5, 0, 0, 0}},
    {"5 M\xE4r 2019", {2019, 3, 5, 0, 0, 0}},
    {"5 Okt 2019", {2019, 10, 5, 0, 0, 0}},
    {"5 Dez 2019", {2019, 12, 5, 0, 0, 0}},
    {"5 B\xF8" "e 2019", {2019, 3, 5, 0, 0, 0}},
    {"5 \xD8\xEDj 2019", {2019, 10, 5, 0, 0, 0}},
    // With a month, a missing day and year keep their defaults.
    {"Mar 2019 14:03:07 +0000", {2019, 3, 1, 14, 3, 7}},
    {"5 Mar 14:03:07 +0000", {1980, 3, 5, 14, 3, 7}},
    {"Dez", {1980, 12, 1, 0, 0, 0}},
};

}  // namespace

// Runs every case in both zones, so parsing must convert from the stamp's own offset into the
// pinned zone rather than keep the stamp's clock reading.
TEST_F(MailDates, ParseMailDateGivesTheLocalTimeOfEachStampsUtcInstant) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        PinnedZone pin(zone);
        for (const DateCase& c : kDateCases) {
            EXPECT_NEAR(ParseMailDate(c.text), LocalOfUtc(c.utc), kSecond / 100)
                << zone << ": " << c.text;
        }
    }
}

// Expected values are local wall-clock readings. Berlin springs forward at 01:00 UTC on 31 Mar
// 2019: 00:59:59 UTC reads 01:59:59, and 01:00:00 UTC reads 03:00:00. In New York, 05:30 and 06:30
// UTC on 3 Nov 2019 both read 01:30, before and after the fall back. So the offset must be the one
// in force at the stamp's instant.
TEST_F(MailDates, ParseMailDateUsesTheOffsetInForceAtTheStampsInstant) {
    struct Case {
        const char* zone;
        const char* text;
        Stamp local;
    };
    const Case cases[] = {
        {"Europe/Berlin", "Tue, 5 Mar 2019 14:03:07 +0000", {2019, 3, 5, 15, 3, 7}},
        {"Europe/Berlin", "Fri, 5 Jul 2019 14:03:07 +0000", {2019, 7, 5, 16, 3, 7}},
        {"Europe/Berlin", "Sun, 31 Mar 2019 00:59:59 +0000", {2019, 3, 31, 1, 59, 59}},
        {"Europe/Berlin", "Sun, 31 Mar 2019 01:00:00 +0000", {2019, 3, 31, 3, 0, 0}},
        {"America/New_York", "Tue, 5 Mar 2019 14:03:07 +0000", {2019, 3, 5, 9, 3, 7}},
        {"America/New_York", "Fri, 5 Jul 2019 14:03:07 +0000", {2019, 7, 5, 10, 3, 7}},
        {"America/New_York", "Sun, 3 Nov 2019 05:30:00 +0000", {2019, 11, 3, 1, 30, 0}},
        {"America/New_York", "Sun, 3 Nov 2019 06:30:00 +0000", {2019, 11, 3, 1, 30, 0}},
    };
    // The zone is pinned inside the loop, so each case gets its own zone and TZ is restored after
    // each one.
    for (const Case& c : cases) {
        PinnedZone pin(c.zone);
        EXPECT_NEAR(ParseMailDate(c.text), WallClock(c.local), kSecond / 100)
            << c.zone << ": " << c.text;
    }
}

// RFC 5322 3.3: "-0000" is UTC; only the sender's own zone is unknown.
TEST_F(MailDates, MinusZeroZoneIsUtc) {
    // "-0000" must give the same instant as "+0000" in both zones, in winter and in summer alike.
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        PinnedZone pin(zone);
        EXPECT_NEAR(ParseMailDate("Tue, 5 Mar 2019 14:03:07 -0000"),
                    LocalOfUtc({2019, 3, 5, 14, 3, 7}), kSecond / 100) << zone;
        EXPECT_NEAR(ParseMailDate("Fri, 5 Jul 2019 14:03:07 -0000"),
                    LocalOfUtc({2019, 7, 5, 14, 3, 7}), kSecond / 100) << zone;
        // DST still moves the stamp by an hour, as for any other zone.
        EXPECT_NEAR(ParseMailDate("Fri, 5 Jul 2019 14:03:07 -0000 DST"),
                    LocalOfUtc({2019, 7, 5, 13, 3, 7}), kSecond / 100) << zone;
    }
}

// A made-up date would pass for the real one; the viewer shows 0 as no date.
TEST_F(MailDates, DateWithoutARecognisedMonthGivesNoDate) {
    // Each text must give exactly 0.0. The list includes a full month name, an ISO date, a time
    // alone, a text with a day and year but no month, and an unknown three-letter word in the
    // month's place.
    PinnedZone pin("Europe/Berlin");
    for (const char* text : {"Whenever", "<HR>", "7370951615", "   ", "Tue, +0100 (CET)",
                             "Pn, 29 paX 2007 21:13:00 +0100", "5 March 2019", "2019-03-05",
                             "Tue, 5 2019 14:03:07 +0100", "14:03:07"})
        EXPECT_EQ(ParseMailDate(text), 0.0) << text;
}

// After masking, years above 9999 give 0 instead of a date out of range: 12345 and 65535 both
// fail, while 9999 still parses.
TEST_F(MailDates, EmptyTextOrFiveDigitYearGivesNoDateWithoutRaising) {
    PinnedZone pin("Europe/Berlin");
    EXPECT_EQ(ParseMailDate(""), 0.0);
    EXPECT_EQ(ParseMailDate("Tue, 5 Mar 12345 14:03:07 +0100"), 0.0);
    EXPECT_EQ(ParseMailDate("5 Mar 65535"), 0.0);
    EXPECT_NE(ParseMailDate("5 Mar 9999"), 0.0);
}

// Each text must give either 0 or a date no later than 31 Dec 9999, without crashing. The inputs
// cover embedded NULs, lone signs, repeated DST, numbers beyond 32 bits and runs of 10000
// characters.
TEST_F(MailDates, ParseMailDateIsTotalOnHostileText) {
    PinnedZone pin("Europe/Berlin");
    const std::string hostile[] = {
        std::string("\0\xFF-\x01 - -- ::: ", 14), "+", "-", "DST DST DST",
        "99:99:99:99", "0:0:0", "4294967296 4294967295 2147483648",
        std::string(10000, '-'), std::string(10000, ':'), "31 31 31 31",
    };
    for (const std::string& text : hostile) {
        const TDateTime d = ParseMailDate(text);
        EXPECT_TRUE(d == 0 || (d > 0 && d < 2958466)) << text;  // up to 31 Dec 9999
    }
}

// The output has a day name, the day without a leading zero, a four-digit year and the offset in
// force at that local date: Berlin writes +0100 in March and +0200 in July. The UTC cases format
// TDateTime 0.5 (noon, 30 Dec 1899) and a date in 1601, so dates before 1970 must work too.
TEST_F(MailDates, FormatMailDateWritesTheOffsetInForceAtItsDate) {
    struct Case {
        const char* zone;
        Stamp local;
        const char* text;
    };
    const Case cases[] = {
        {"Europe/Berlin", {2019, 3, 5, 14, 3, 7}, "Tue, 5 Mar 2019 14:03:07 +0100"},
        {"Europe/Berlin", {2019, 7, 5, 4, 5, 6}, "Fri, 5 Jul 2019 04:05:06 +0200"},
        {"Europe/Berlin", {2020, 12, 31, 23, 59, 59}, "Thu, 31 Dec 2020 23:59:59 +0100"},
        {"America/New_York", {2019, 3, 5, 14, 3, 7}, "Tue, 5 Mar 2019 14:03:07 -0500"},
        {"America/New_York", {2019, 7, 14, 0, 0, 0}, "Sun, 14 Jul 2019 00:00:00 -0400"},
        {"UTC", {1899, 12, 30, 12, 0, 0}, "Sat, 30 Dec 1899 12:00:00 +0000"},
        {"UTC", {1601, 1, 1, 0, 0, 0}, "Mon, 1 Jan 1601 00:00:00 +0000"},
    };
    for (const Case& c : cases) {
        PinnedZone pin(c.zone);
        EXPECT_EQ(FormatMailDate(WallClock(c.local)), c.text) << c.zone;
    }
}

// Format then parse must give back the same local time within 10 ms. The last stamp, read as UTC
// seconds, lies one second past what a signed 32-bit count since 1970 can hold.
TEST_F(MailDates, FormattedDatesParseBackToTheSameLocalTime) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        PinnedZone pin(zone);
        for (const Stamp& s : {Stamp{2019, 3, 5, 14, 3, 7}, Stamp{2019, 7, 5, 14, 3, 7},
                               Stamp{1999, 12, 31, 23, 59, 59}, Stamp{2038, 1, 19, 3, 14, 8}}) {
            const TDateTime local = WallClock(s);
            EXPECT_NEAR(ParseMailDate(FormatMailDate(local)), local, kSecond / 100)
                << zone << ": " << FormatMailDate(local);
        }
    }
}

// The bias is in minutes east of UTC. The POSIX zone "XYZ+3:30" lies west, so it gives −210 and
// "-0330". When a date is passed, the bias is taken at that date: Berlin gives 60 in January and
// 120 in July.
TEST_F(MailDates, LocalZoneTextShowsSignHoursAndMinutes) {
    {
        PinnedZone pin("UTC");
        EXPECT_EQ(LocalZoneBias(), 0);
        EXPECT_EQ(LocalZoneText(), "+0000");
    }
    {
        PinnedZone pin("Asia/Kolkata");
        EXPECT_EQ(LocalZoneBias(), 330);
        EXPECT_EQ(LocalZoneText(), "+0530");
    }
    {
        PinnedZone pin("XYZ+3:30");  // POSIX form: 3:30 west of UTC
        EXPECT_EQ(LocalZoneBias(), -210);
        EXPECT_EQ(LocalZoneText(), "-0330");
    }
    {
        PinnedZone pin("Europe/Berlin");
        EXPECT_EQ(LocalZoneBias(WallClock({2019, 1, 15, 12, 0, 0})), 60);
        EXPECT_EQ(LocalZoneBias(WallClock({2019, 7, 15, 12, 0, 0})), 120);
        EXPECT_EQ(LocalZoneText(WallClock({2019, 7, 15, 12, 0, 0})), "+0200");
    }
}

// Offsets are in minutes east. "+05:30" gives 300 because the colon ends the digits, and "+945" is
// a one-digit hour, giving 9·60+45 = 585. "+1", "-05", "+" and "-6:0" are accepted but give 0.
// Names match case-sensitively: "bst" is rejected even though the date text "est" was read as EST.
TEST_F(MailDates, ParseZoneTokenReadsNumericZonesAndTheNameTable) {
    struct Case {
        const char* token;
        bool accepted;
        int offset;
    };
    const Case cases[] = {
        {"+0100", true, 60},   {"-0530", true, -330}, {"+05:30", true, 300},
        {"+0100XYZ", true, 60}, {"+AB12", true, 12},  {"+1", true, 0},
        {"-05", true, 0},      {"+", true, 0},        {"UT", true, 0},
        {"-600", true, -360},  {"+945", true, 585},   {"-6:0", true, 0},
        {"NZDT", true, 780},   {"IDLW", true, -720},  {"BST", true, -60},
        {"SST", true, 120},    {"FST", true, 120},    {"CAT", true, -600},
        {"EAST", true, -600},  {"AT", true, -120},    {"WAT", true, -60},
        {"MESZ", true, 120},   {"ZP5", true, 300},    {"bst", false, 0},
        {"GMT+1", false, 0},   {"", false, 0},        {"EST5EDT", false, 0},
    };
    for (const Case& c : cases) {
        // The sentinel shows that a rejected token leaves offset untouched.
        int offset = 12345;
        EXPECT_EQ(ParseZoneToken(c.token, offset), c.accepted) << c.token;
        EXPECT_EQ(offset, c.accepted ? c.offset : 12345) << c.token;
    }
    // Away from UTC, so that the machine's own offset cannot pass for it.
    PinnedZone pin("Asia/Kolkata");
    int offset = 12345;
    EXPECT_TRUE(ParseZoneToken("-0000", offset));
    EXPECT_EQ(offset, 0);
}

// Row 0 is the C locale's own names, and every name in every row is exactly three bytes. Row 3
// holds the plain ASCII "aou", while the date table matches a byte form of the same month.
TEST_F(MailDates, MonthTablesHoldTheFixedBytesOfEachLanguage) {
    const auto& rows = MailMonthNames();
    EXPECT_EQ(rows[0][0], "Jan");  // the C locale's own
    EXPECT_EQ(rows[1][4], "May");
    EXPECT_EQ(rows[2][1], "f\xE9v");
    EXPECT_EQ(rows[2][11], "d\xE9" "c");
    EXPECT_EQ(rows[3][7], "aou");
    EXPECT_EQ(rows[4][9], "Okt");
    EXPECT_EQ(rows[5][2], "M\xE4r");
    EXPECT_EQ(rows[5][1], "Feb");
    EXPECT_EQ(rows[6][1], "\xDAno");
    EXPECT_EQ(rows[6][4], "Kv\xEC");
    EXPECT_EQ(rows[6][5], "\xC8" "en");
    EXPECT_EQ(rows[6][6], "\xC8" "ec");
    EXPECT_EQ(rows[6][8], "Z\xE1\xF8");
    for (const auto& row : rows)
        for (const std::string& name : row) EXPECT_EQ(name.size(), 3u) << name;
    EXPECT_EQ(MailDayNames[0], "Sun");
    EXPECT_EQ(MailDayNames[6], "Sat");
}

// Matching folds case and needs the whole name, so "March" and "Ma" give 0. The month is the
// column index plus one: "\xC8ec" sits in column 6 and gives 7. MonthNameMatches expects
// upper-case text and returns false for months 0 and 13.
TEST_F(MailDates, MonthFromNameMatchesWholeAbbreviationsInAnyCase) {
    EXPECT_EQ(MonthFromName("mar"), 3);
    EXPECT_EQ(MonthFromName("MAR"), 3);
    EXPECT_EQ(MonthFromName("Mai"), 5);
    EXPECT_EQ(MonthFromName("Dez"), 12);
    EXPECT_EQ(MonthFromName("Pro"), 12);
    EXPECT_EQ(MonthFromName("\xC8" "ec"), 7);
    EXPECT_EQ(MonthFromName("March"), 0);
    EXPECT_EQ(MonthFromName("Ma"), 0);
    EXPECT_EQ(MonthFromName(""), 0);
    EXPECT_TRUE(MonthNameMatches("OKT", 10));
    EXPECT_FALSE(MonthNameMatches("OKT", 11));
    EXPECT_FALSE(MonthNameMatches("Okt", 10));  // the text must already be upper-case
    EXPECT_FALSE(MonthNameMatches("JAN", 0));
    EXPECT_FALSE(MonthNameMatches("JAN", 13));
}

// ExtraMonthNames is shared state returned by reference, so it is saved by value and restored at
// the end. EXPECT rather than ASSERT keeps that restore reachable. The rows are searched first, so
// the duplicate "Mar" in slot 4 cannot take March's place. A six-letter extra name still matches.
TEST_F(MailDates, ExtraMonthNamesAreConsultedAfterTheRows) {
    TMonthNames& extra = ExtraMonthNames();
    const TMonthNames saved = extra;
    extra[3] = "Quatre";
    extra[4] = "Mar";  // March of the rows wins over a later duplicate
    EXPECT_EQ(MonthFromName("quatre"), 4);
    EXPECT_EQ(MonthFromName("mar"), 3);
    PinnedZone pin("UTC");
    EXPECT_NEAR(ParseMailDate("5 Quatre 2019"), WallClock({2019, 4, 5, 0, 0, 0}), kSecond / 100);
    extra = saved;
}

// Returns a fraction of a day, or −1.0 on rejection. Exactly three fields are needed, with hours
// 0–23 and minutes 0–59. Second 60 reads as 59 and 61 is rejected. A fraction or letters may
// follow only a two-digit second: "1:2:03PM" passes, but "1:2:3PM" does not.
TEST_F(MailDates, ParseTimeTextReadsHoursMinutesSeconds) {
    EXPECT_NEAR(ParseTimeText("14:03:07"), (14 * 3600 + 3 * 60 + 7) * kSecond, 1e-12);
    EXPECT_NEAR(ParseTimeText("0:0:0"), 0, 1e-12);
    EXPECT_NEAR(ParseTimeText("23:59:59.9"), (86399) * kSecond, 1e-12);
    EXPECT_NEAR(ParseTimeText("1:2:03PM"), (3600 + 120 + 3) * kSecond, 1e-12);
    EXPECT_NEAR(ParseTimeText("23:59:60"), (86399) * kSecond, 1e-12);
    for (const char* bad : {"24:00:00", "12:60:00", "12:00:61", "14:03", "14:03:07:00", "1:2:3PM",
                            "a:b:c", "::", "14::07", "", "-1:00:00", "14:03: 7"})
        EXPECT_EQ(ParseTimeText(bad), -1.0) << bad;
}
