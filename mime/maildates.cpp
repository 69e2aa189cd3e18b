#include "mime/maildates.h"

#include "mime/headertext.h"

#include <langinfo.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

namespace mime {

const std::array<std::string_view, 7> MailDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// TDateTime of 1 January 1970, the C library's epoch.
constexpr int64_t kUnixEpochDay = 25569;

struct TMonthTables {
    std::array<TMonthNames, 7> rows;
    TMonthNames extra;
};

TMonthTables ReadMonthTables() {
    TMonthTables t;
    t.rows[1] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Hex escapes are closed with "" where a hex digit follows them.
    t.rows[2] = {"jan", "f\xE9v", "mar", "avr", "mai", "jun",
                 "jul", "ao\xFB", "sep", "oct", "nov", "d\xE9" "c"};
    t.rows[3] = {"jan", "fev", "mar", "avr", "mai", "jun",
                 "jul", "aou", "sep", "oct", "nov", "dec"};
    t.rows[4] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                 "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    t.rows[5] = t.rows[4];
    t.rows[5][2] = "M\xE4r";
    t.rows[6] = {"Led", "\xDAno", "B\xF8" "e", "Dub", "Kv\xEC", "\xC8" "en",
                 "\xC8" "ec", "Srp", "Z\xE1\xF8", "\xD8\xEDj", "Lis", "Pro"};
    static constexpr nl_item kAbbreviated[12] = {ABMON_1, ABMON_2, ABMON_3,  ABMON_4,
                                                 ABMON_5, ABMON_6, ABMON_7,  ABMON_8,
                                                 ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    for (int m = 0; m < 12; ++m) {
        const char* name = nl_langinfo(kAbbreviated[m]);
        t.rows[0][m] = name ? name : "";
    }
    t.extra = t.rows[0];
    return t;
}

TMonthTables& MonthTables() {
    static TMonthTables tables = ReadMonthTables();
    return tables;
}

struct TZoneName {
    std::string_view name;
    int offset;
};

constexpr TZoneName kZoneNames[] = {
    {"NZDT", 780},  {"IDLE", 720},  {"NZST", 720},  {"NZT", 720},   {"EADT", 660},
    {"GST", 600},   {"JST", 540},   {"CCT", 480},   {"WADT", 480},  {"WAST", 420},
    {"ZP6", 360},   {"ZP5", 300},   {"ZP4", 240},   {"BT", 180},    {"EET", 120},
    {"MEST", 120},  {"MESZ", 120},  {"SST", 120},   {"FST", 120},   {"CEST", 120},
    {"CET", 60},    {"FWT", 60},    {"MET", 60},    {"MEWT", 60},   {"SWT", 60},
    {"UT", 0},      {"UTC", 0},     {"GMT", 0},     {"WET", 0},     {"WAT", -60},
    {"BST", -60},   {"AT", -120},   {"ADT", -180},  {"AST", -240},  {"EDT", -240},
    {"EST", -300},  {"CDT", -300},  {"CST", -360},  {"MDT", -360},  {"MST", -420},
    {"PDT", -420},  {"PST", -480},  {"YDT", -480},  {"YST", -540},  {"HDT", -540},
    {"AHST", -600}, {"CAT", -600},  {"HST", -600},  {"EAST", -600}, {"NT", -660},
    {"IDLW", -720},
};
static_assert(std::size(kZoneNames) == 51);

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct TCivil {
    int64_t year;
    unsigned month, day;
};

TCivil CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsLeapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

unsigned DaysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

TDateTime DateTimeFromLocalSeconds(int64_t seconds) {
    return static_cast<double>(kUnixEpochDay) + static_cast<double>(seconds) / kSecondsPerDay;
}

// Seconds east of UTC in force at the instant; 0 when the C library cannot tell.
int64_t OffsetAtInstant(int64_t utcSeconds) {
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return tm.tm_gmtoff;
}

int MinutesOf(int64_t offsetSeconds) { return static_cast<int>(offsetSeconds / 60); }

// A TDateTime split into whole days (floor) and milliseconds of the day;
// values out of any calendar's reach count as 0.
struct TSplitDateTime {
    int64_t day;
    int64_t msOfDay;
};

TSplitDateTime SplitDateTime(TDateTime value) {
    // About 27 million years either side: far beyond any date, yet safe to round.
    if (!std::isfinite(value) || std::fabs(value) > 1e10) value = 0;
    const int64_t ms = std::llround(value * 86400000.0);
    const int64_t day = FloorDiv(ms, 86400000);
    return {day, ms - day * 86400000};
}

std::string ZoneText(int bias) {
    const int a = bias < 0 ? -bias : bias;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%.2d%.2d", bias >= 0 ? '+' : '-', a / 60, a % 60);
    return buf;
}

// The locale's abbreviations are upper-cased like the tokens: byte by byte.
bool EqualsUpperCased(std::string_view upperText, const std::string& entry) {
    if (upperText.size() != entry.size()) return false;
    for (size_t i = 0; i < entry.size(); ++i) {
        if (static_cast<unsigned char>(upperText[i]) !=
            std::toupper(static_cast<unsigned char>(entry[i])))
            return false;
    }
    return true;
}

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal pair of a numeric zone; 0 when the pair is no number.
int PairValue(std::string_view pair) {
    if (pair.size() != 2 || !AllDigits(pair)) return 0;
    return (pair[0] - '0') * 10 + (pair[1] - '0');
}

// A token made only of decimal digits whose value fits 32 bits; else 0.
int64_t TokenNumber(std::string_view token) {
    if (token.empty()) return 0;
    int64_t n = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        if (n > INT32_MAX) return 0;
    }
    return n;
}

// The locale's time separator: what stands between the hours and the minutes in
// its time format.
std::string LocaleTimeSeparator() {
    const char* fmt = nl_langinfo(T_FMT);
    std::string_view f = fmt ? fmt : "";
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        if (f[i] != '%') continue;
        const char c = f[i + 1];
        if (c == 'T' || c == 'R' || c == 'r') return ":";
        if (c == 'H' || c == 'I' || c == 'k' || c == 'l') {
            const size_t next = f.find('%', i + 2);
            std::string sep(f.substr(i + 2, next == std::string_view::npos ? next : next - i - 2));
            return sep.empty() ? ":" : sep;
        }
        ++i;  // skip the conversion letter ("%%" included)
    }
    return ":";
}

// One field of digits at pos; false when there is none. Large values saturate.
bool ReadTimeField(std::string_view s, size_t& pos, int& value) {
    const size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (value < 1000) value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

bool ReadSeparator(std::string_view s, size_t& pos, std::string_view sep) {
    if (s.substr(pos, sep.size()) != sep) return false;
    pos += sep.size();
    return true;
}

enum class TSeconds { Required, Optional };

// Seconds of the day of "h<sep>m<sep>s" (or of "h<sep>m" when seconds are
// optional), -1 when it is no valid time.
int64_t TimeSecondsWithSeparator(std::string_view s, std::string_view sep, TSeconds seconds) {
    size_t pos = 0;
    int h, m, sec = 0;
    if (!ReadTimeField(s, pos, h) || !ReadSeparator(s, pos, sep) || !ReadTimeField(s, pos, m))
        return -1;
    const bool hoursAndMinutesOnly = seconds == TSeconds::Optional && pos == s.size();
    if (!hoursAndMinutesOnly &&
        (!ReadSeparator(s, pos, sep) || !ReadTimeField(s, pos, sec) || pos != s.size()))
        return -1;
    // A leap second ("23:59:60") keeps its time of day: it reads as the second
    // before, so the stamp stays on the day the sender wrote.
    if (h > 23 || m > 59 || sec > 60) return -1;
    return h * 3600 + m * 60 + (sec == 60 ? 59 : sec);
}

int64_t TimeSecondsOf(std::string_view text, TSeconds seconds) {
    const size_t lastColon = LastPosOf(":", text);
    if (lastColon != std::string_view::npos && text.size() - lastColon - 1 > 2)
        text = text.substr(0, lastColon + 3);
    const std::string sep = LocaleTimeSeparator();
    return TimeSecondsWithSeparator(ReplaceAllText(text, ":", sep), sep, seconds);
}

}  // namespace

const std::array<TMonthNames, 7>& MailMonthNames() { return MonthTables().rows; }

TMonthNames& ExtraMonthNames() { return MonthTables().extra; }

int LocalZoneBias() { return MinutesOf(OffsetAtInstant(static_cast<int64_t>(std::time(nullptr)))); }

int LocalZoneBias(TDateTime localTime) {
    const TSplitDateTime split = SplitDateTime(localTime);
    const TCivil civil = CivilFromDays(split.day - kUnixEpochDay);
    const int64_t secondOfDay = split.msOfDay / 1000;
    struct tm tm {};
    tm.tm_year = static_cast<int>(civil.year - 1900);
    tm.tm_mon = static_cast<int>(civil.month) - 1;
    tm.tm_mday = static_cast<int>(civil.day);
    tm.tm_hour = static_cast<int>(secondOfDay / 3600);
    tm.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    tm.tm_sec = static_cast<int>(secondOfDay % 60);
    tm.tm_isdst = -1;
    // mktime fills tm_gmtoff only when it succeeds; a marker shows failure.
    tm.tm_gmtoff = INT32_MIN;
    std::mktime(&tm);
    if (tm.tm_gmtoff == INT32_MIN) return 0;
    return MinutesOf(tm.tm_gmtoff);
}

std::string LocalZoneText() { return ZoneText(LocalZoneBias()); }

std::string LocalZoneText(TDateTime localTime) { return ZoneText(LocalZoneBias(localTime)); }

std::string FormatMailDate(TDateTime localTime) {
    const TSplitDateTime split = SplitDateTime(localTime);
    const TCivil civil = CivilFromDays(split.day - kUnixEpochDay);
    const int64_t weekday = ((split.day % 7) + 7 + 6) % 7;  // day 0 was a Saturday
    const int64_t s = split.msOfDay / 1000;
    char yearAndTime[64];
    std::snprintf(yearAndTime, sizeof yearAndTime, "%.4lld %.2lld:%.2lld:%.2lld",
                  static_cast<long long>(civil.year), static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    std::string out(MailDayNames[weekday]);
    out += ", ";
    out += std::to_string(civil.day);
    out += ' ';
    out += MailMonthNames()[1][civil.month - 1];
    out += ' ';
    out += yearAndTime;
    out += ' ';
    out += LocalZoneText(localTime);
    return out;
}

bool ParseZoneToken(std::string_view upperToken, int& offset) {
    if (!upperToken.empty() && (upperToken[0] == '+' || upperToken[0] == '-')) {
        // "-0000" reads as UTC like "+0000" (RFC 5322 3.3: the time is UTC, only
        // the sender's own zone is unknown).
        int minutes = 0;
        if (upperToken.size() > 4) {
            minutes = PairValue(upperToken.substr(1, 2)) * 60 + PairValue(upperToken.substr(3, 2));
        } else if (upperToken.size() == 4 && AllDigits(upperToken.substr(1))) {
            // "-600": an hour of one digit, as older mailers wrote it.
            minutes = (upperToken[1] - '0') * 60 + PairValue(upperToken.substr(2, 2));
        }
        // "+1", "-05" and other short tokens carry no readable offset: UTC.
        offset = upperToken[0] == '-' ? -minutes : minutes;
        return true;
    }
    if (upperToken.size() > 4) return false;
    for (const TZoneName& zone : kZoneNames) {
        if (zone.name == upperToken) {
            offset = zone.offset;
            return true;
        }
    }
    return false;
}

bool MonthNameMatches(std::string_view upperText, int month) {
    if (month < 1 || month > 12) return false;
    for (const TMonthNames& row : MailMonthNames()) {
        if (EqualsUpperCased(upperText, row[month - 1])) return true;
    }
    return false;
}

int MonthFromName(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const TMonthNames& extra = ExtraMonthNames();
    for (int month = 1; month <= 12; ++month) {
        if (MonthNameMatches(upper, month) || EqualsUpperCased(upper, extra[month - 1]))
            return month;
    }
    return 0;
}

TDateTime ParseTimeText(std::string_view text) {
    const int64_t seconds = TimeSecondsOf(text, TSeconds::Required);
    return seconds < 0 ? -1.0 : static_cast<double>(seconds) / kSecondsPerDay;
}

TDateTime ParseMailDate(std::string_view text) {
    if (text.empty()) return 0;
    // Dashes separate the parts of 5-Mar-2019, but the sign of "-0500" after a
    // blank must survive.
    const std::string prepared =
        ReplaceAllText(ReplaceAllText(ReplaceAllText(text, " -", " #"), "-", " "), " #", " -");

    int day = 0, month = 0;
    bool haveYear = false;
    uint16_t year = 0;
    // Minutes east of UTC.
    int64_t zone = 0;
    int64_t timeSeconds = 0;

    // The view form of the cutter only moves the view: linear in the text.
    std::string_view rest = prepared;
    bool first = true;
    while (!rest.empty()) {
        std::string token = UpperCaseAscii(CutTrimmedToken(rest, " "));
        // The blank after the day name's comma is optional: "Mon,7 Dec" is the 7th.
        if (std::exchange(first, false)) {
            if (const size_t comma = token.rfind(','); comma != std::string::npos) token.erase(0, comma + 1);
            if (token.empty()) continue;
        }

        int offset = 0;
        if (ParseZoneToken(token, offset)) {
            zone = offset;
            continue;
        }
        const int64_t n = TokenNumber(token);
        if (n > 0) {
            if (n < 32 && day == 0) {
                day = static_cast<int>(n);
                continue;
            }
            if (!haveYear && (month != 0 || n > 12)) {
                haveYear = true;
                year = static_cast<uint16_t>(n);
                if (year < 32) year += 2000;
                if (year < 1000) year += 1900;
                continue;
            }
        }
        // "19:59" is as much a time of day as "19:59:00".
        if (token.find(':') != std::string::npos) {
            const int64_t t = TimeSecondsOf(token, TSeconds::Optional);
            if (t >= 0) timeSeconds = t;
            continue;
        }
        if (token == "DST") {
            zone += 60;
            continue;
        }
        if (month == 0) month = MonthFromName(token);
    }

    // Without a month the text is no date we can trust, and a made-up one would
    // pass for the real date: no date, as for a missing field.
    if (month == 0) return 0;
    if (!haveYear) year = 1980;
    // A five-digit year cannot be shown: no date either.
    if (year > 9999) return 0;
    if (day == 0) day = 1;
    const unsigned lastDay = DaysInMonth(year, static_cast<unsigned>(month));
    if (static_cast<unsigned>(day) > lastDay) day = static_cast<int>(lastDay);

    const int64_t stamp = DaysFromCivil(year, static_cast<unsigned>(month),
                                        static_cast<unsigned>(day)) * kSecondsPerDay +
                          timeSeconds - zone * 60;
    return DateTimeFromLocalSeconds(stamp + OffsetAtInstant(stamp));
}

}  // namespace mime
