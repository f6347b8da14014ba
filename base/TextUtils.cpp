/*
 * Formats and parses the short texts used for reports, dates, versions and sizes. FormatStr hands
 * its arguments to FormatStrV, which measures the result before writing it. Both parsers split the
 * text into parts first and then convert them in order, so their outputs may already be written
 * when they return false. CompareVersions relies on ParseVersionStr filling in missing parts with
 * 0.
 */
#include "base/TextUtils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/Log.h"

std::string FormatStrV(const char* format, va_list args)
{
    // The measuring pass uses up the argument list it is given, so it gets a copy and args stays
    // fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0)
    {
        // vsnprintf also writes a terminating null, which n does not count: one byte is added for
        // it and cut off again afterwards. An empty result or a formatting error leaves out empty.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    return out;
}

std::string FormatStr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatStrV(format, args);
    va_end(args);
    return out;
}

namespace
{

// "0%d" below 10, else "%d", followed by the separator.
void AppendField(std::string& out, int value, const char* sep)
{
    if (value <= 9)
        out += '0';
    out += std::to_string(value);
    out += sep;
}

bool LocalNow(std::tm& tmOut)
{
    std::time_t now = std::time(nullptr);
    // localtime_r fills the caller's structure, so threads asking at the same time do not share a
    // result.
    return ::localtime_r(&now, &tmOut) != nullptr;
}

// Matches whole names only, ignoring case: "mar" and "March" give 3, "Marc" gives 0.
int MonthFromName(const std::string& name)
{
    static const struct
    {
        const char* name;
        int month;
    } names[] = {
        {"Jan", 1},  {"January", 1}, {"Feb", 2},  {"February", 2}, {"Mar", 3},       {"March", 3},
        {"Apr", 4},  {"April", 4},   {"May", 5},  {"Jun", 6},      {"June", 6},      {"Jul", 7},
        {"July", 7}, {"Aug", 8},     {"August", 8}, {"Sep", 9},    {"Sept", 9},      {"September", 9},
        {"Oct", 10}, {"October", 10}, {"Nov", 11}, {"November", 11}, {"Dec", 12},    {"December", 12},
    };
    for (const auto& n : names)
        if (EqualNoCase(n.name, name))
            return n.month;
    return 0;
}
} // namespace

void GetDateStr(std::string& out)
{
    std::tm t{};
    // These zeros remain when the local time cannot be had, which gives "00-00-0".
    int day = 0, month = 0, year = 0;
    if (LocalNow(t))
    {
        day = t.tm_mday;
        month = t.tm_mon + 1;
        year = t.tm_year + 1900;
    }
    out.clear();
    AppendField(out, day, "-");
    AppendField(out, month, "-");
    out += std::to_string(year);
}

void GetTimeStr(std::string& out)
{
    std::tm t{};
    int hour = -1, minute = -1, second = -1;
    if (LocalNow(t))
    {
        hour = t.tm_hour;
        minute = t.tm_min;
        second = t.tm_sec;
    }
    out.clear();
    AppendField(out, hour, ":");
    AppendField(out, minute, ":");
    AppendField(out, second, "");
}

// "5-Mar-2012" splits into "5", "Mar" and "2012" and gives day 5, month 3 and year 2012. The
// values are not checked against the calendar. Exactly three parts are needed for true; with "5-3"
// the day and month are set, yet the result is false.
bool ParseDateStr(const std::string& text, int& year, int& month, int& day)
{
    // A blank or '-' ends a part, also an empty one, and so does the end of
    // the text.
    std::vector<std::string> parts(1);
    for (char c : text)
    {
        if (c == ' ' || c == '-')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    for (size_t i = 0; i < parts.size() && i < 3; ++i)
    {
        const std::string& part = parts[i];
        if (i == 0)
            day = static_cast<int>(std::atol(part.c_str()));
        else if (i == 1)
        {
            int m = static_cast<int>(std::atol(part.c_str()));
            // atol gives 0 for text that is no number, so 0 leads to the search by name; a month
            // written as "0" is therefore refused too.
            if (m == 0)
                m = MonthFromName(part);
            if (m == 0)
                return false;
            month = m;
        }
        else
        {
            int y = static_cast<int>(std::atol(part.c_str()));
            // Only two-digit years are short for this century.
            if (y >= 0 && y < 100)
                y += 2000;
            year = y;
        }
    }
    return parts.size() == 3;
}

// Reading stops at the first empty part: "1.2" gives 1, 2, 0, 0 and "1..3" gives 1, 0, 0, 0. A
// fifth part and beyond are ignored. Only an empty first part makes the text unreadable.
bool ParseVersionStr(const std::string& text, int& a, int& b, int& c, int& d)
{
    a = b = c = d = 0;
    std::vector<std::string> parts(1);
    for (char ch : text)
    {
        if (ch == '.')
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    if (parts[0].empty())
        return false;
    int* out[4] = {&a, &b, &c, &d};
    for (size_t i = 0; i < 4; ++i)
    {
        if (i >= parts.size() || parts[i].empty())
            return true;
        *out[i] = static_cast<int>(std::atol(parts[i].c_str()));
    }
    return true;
}

int CompareVersions(const std::string& v1, const std::string& v2)
{
    int a[4], b[4];
    if (!ParseVersionStr(v1, a[0], a[1], a[2], a[3]))
        return ReportFailure("CompareVersions", "can't resolve string1"), -1;
    if (!ParseVersionStr(v2, b[0], b[1], b[2], b[3]))
        return ReportFailure("CompareVersions", "can't resolve string2"), -1;
    // The parts are compared as numbers from the most significant on, so "1.10" is newer than
    // "1.9", and the first difference decides.
    for (int i = 0; i < 4; ++i)
    {
        if (a[i] > b[i])
            return 1;
        if (a[i] < b[i])
            return 2;
    }
    return 0;
}

void FormatByteSize(int64_t bytes, std::string& out)
{
    static const char* const unitNames[] = {"", "kB", "MB", "GB"};
    if (bytes < 1024)
    {
        out = std::to_string(bytes) + " bytes";
        return;
    }
    int unit = 0;
    int64_t n = bytes;
    // Divides only while nothing is lost, so exact multiples print without decimals: 3145728
    // becomes 3072, then 3, and gives "3MB".
    while (n % 1024 == 0 && unit < 3)
    {
        n /= 1024;
        ++unit;
    }
    if (n < 1024)
    {
        out = std::to_string(n) + unitNames[unit];
        return;
    }
    // What is left has a remainder, or is already in GB, and gets three decimals: 1536 becomes 1.5
    // and gives "1.500kB". GB is the last unit, so larger sizes just grow in number.
    double x = static_cast<double>(n);
    while (x > 1024.0 && unit < 3)
    {
        x *= 1.0 / 1024.0;
        ++unit;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f%s", x, unitNames[unit]);
    out = buf;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // ASCII only, whatever the locale (the toolkit sets the user's).
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Equal lengths are needed before the loop, which indexes both texts with the same i.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}
