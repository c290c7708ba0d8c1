// The date of a history record turned into seconds since 1970-01-01 00:00,
// the scale of the host's logon times. Two-digit years from "10" to "68"
// are 2010-2068, as POSIX reads them, so boards dated after 2009 find their
// callers; every other year field keeps the old rule ("0x" is 200x, else 19xx).
#include "vqscreen.h"

namespace {

// A field that is not wholly a number, or carries a minus sign, counts as 0.
uint16_t FieldNumber(std::string_view field) {
    int32_t value = 0;
    if (TextToNumber(field, value) != 0 || value < 0) return 0;
    return uint16_t(value);
}

std::string_view Field(std::string_view text, std::size_t from, std::size_t length) {
    return from < text.size() ? text.substr(from, length) : std::string_view();
}

} // namespace

int32_t DateToSeconds(const ShortString<8>& date) {
    const std::string_view text = View(date);
    const uint16_t month = FieldNumber(Field(text, 0, 2));
    const uint16_t day = FieldNumber(Field(text, 3, 2));
    const std::string_view yearField = Field(text, 6, 2);
    uint16_t year = uint16_t(FieldNumber(yearField) + Century(yearField));

    // Unsigned arithmetic: dates from 2038 on wrap as the host's own times do.
    uint32_t total = 0;
    if (day > 1) total += uint32_t(day - 1) * uint32_t(secondsPerDay);
    for (int m = 1; m < month && m <= 12; ++m)
        total += uint32_t(DaysInMonth(year, m)) * secondsPerDay;
    for (; year > 1970; --year)
        total += uint32_t(IsLeapYear(uint16_t(year - 1)) ? secondsPerLeapYear : secondsPerYear);
    return int32_t(total);
}
