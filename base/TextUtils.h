#pragma once
// Dates, version numbers and byte counts as text.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// printf-style formatting of report texts into a string of any length. The
// format is always a literal of ours; texts from files, plug-ins or scripts
// only ever travel as %s arguments.
std::string FormatStrV(const char* format, va_list args);
std::string FormatStr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Equal texts when ASCII letter case is ignored (whatever the locale).
bool EqualNoCase(std::string_view a, std::string_view b);

// "DD-MM-YYYY" and "HH:MM:SS" of the local time now.
void GetDateStr(std::string& out);
void GetTimeStr(std::string& out);
// Day, month (number or English name) and year separated by '-' or blanks,
// as in the build date "5-Mar-2012". Two-digit years count from 2000.
[[nodiscard]] bool ParseDateStr(const std::string& text, int& year, int& month, int& day);
// Up to four dotted numbers; missing parts are 0.
[[nodiscard]] bool ParseVersionStr(const std::string& text, int& a, int& b, int& c, int& d);
// 1 when v1 is newer, 2 when v2 is newer, 0 when equal, -1 when either is unreadable.
int CompareVersions(const std::string& v1, const std::string& v2);
// "1023 bytes", "1kB", "1.500kB", "3MB", up to GB.
void FormatByteSize(int64_t bytes, std::string& out);

