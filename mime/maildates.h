// Mail dates: the text of a Date header field to a local date-time and back,
// with the day, month and time-zone name tables both directions need.
//
// The time zone and the locale come from the C library: the zone through the TZ
// database (localtime_r/mktime and tm_gmtoff), the locale's abbreviated month
// names through nl_langinfo(ABMON_n) under LC_TIME, read once on first use of
// the month tables. Call setlocale before the first date is parsed.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mime {

// Days since 30 December 1899, the time of day as the fraction. The scale is
// linear: floor() gives the day, also before 1899.
using TDateTime = double;

using TMonthNames = std::array<std::string, 12>;

// "Sun" .. "Sat", Sunday first.
extern const std::array<std::string_view, 7> MailDayNames;

// Seven rows of twelve month abbreviations, January first: 0 the locale's own,
// 1 English, 2 French, 3 French without accents, 4 German, 5 German with "M\xE4r",
// 6 Czech. The accented entries are fixed bytes (Windows-1252 for French and
// German, Windows-1250 for Czech) and are never converted.
const std::array<TMonthNames, 7>& MailMonthNames();

// Twelve further names that MonthFromName tries after the rows; they start as
// the locale's abbreviated month names. Change them only before parsing starts.
TMonthNames& ExtraMonthNames();

// Minutes east of UTC of the machine's zone now. 0 when the C library cannot
// tell.
int LocalZoneBias();
// Minutes east of UTC in force at the given local date-time (daylight saving
// time included), so that a winter date keeps its winter offset in summer.
int LocalZoneBias(TDateTime localTime);

// "+hhmm" / "-hhmm" of LocalZoneBias(): "+0100", "-0330", "+0000".
std::string LocalZoneText();
std::string LocalZoneText(TDateTime localTime);

// "Tue, 5 Mar 2019 14:03:07 +0100": English names whatever the locale, the day
// without leading zero, and the offset in force at that date.
std::string FormatMailDate(TDateTime localTime);

// Reads an upper-case zone token: "+hhmm"/"-hhmm" (further characters ignored,
// a pair that is no number counts 0; "-0000" is UTC like "+0000"), "+hmm"/"-hmm"
// of three digits ("-600" is six hours west), or a zone name of the table.
// Another short token starting with "+" or "-" (such as "+1" or "-05") is taken
// as a zone token with offset 0, i.e. UTC. False, with offset untouched, for
// anything else.
bool ParseZoneToken(std::string_view upperToken, int& offset);

// True when upperText equals the month's entry in one of the MailMonthNames rows,
// the entry upper-cased with the locale's toupper (whole, byte by byte).
bool MonthNameMatches(std::string_view upperText, int month);

// 1-12 for a month abbreviation of the tables or ExtraMonthNames (compared after
// upper-casing both with the locale's toupper), 0 when none matches.
int MonthFromName(std::string_view text);

// "hh:mm:ss" (anything after two characters past the last colon is dropped)
// read with the locale's time separator; the time of day as a fraction of a day,
// -1 when it is no valid time (hours 0-23, minutes and seconds 0-59). A leap
// second 60 reads as 59, so "23:59:60" stays on its day.
TDateTime ParseTimeText(std::string_view text);

// The local date-time (in the zone in force at that instant) of a Date field
// value. Unknown words are ignored, and so is the first word up to its last
// comma (a day name: "Mon,7 Dec" is the 7th); missing parts default to 1980, the 1st,
// midnight, UTC. A time token may leave out the seconds ("19:59"), unlike the
// text ParseTimeText takes. "-0000" is UTC. 0 (no date, as when the field is
// missing) for a text without a recognised month name, which includes an empty
// text and one in which nothing is recognised, and for a year above 9999.
TDateTime ParseMailDate(std::string_view text);

}  // namespace mime
