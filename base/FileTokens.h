#pragma once
// Tokens of the plain-text files the program reads besides its XML variable
// files: batch files, map definitions, mosaic master files and the map lists
// of project files.
#include <cstdio>
#include <string>

// Reads one token: blanks and line breaks end it, double quotes group blanks
// into it. Returns the characters consumed, end of file not counted.
int M4TRio_fread_str(std::FILE* file, std::string& out);
// Reads up to one of the delimiters, which is consumed and not stored.
// Returns the characters consumed, the delimiter included.
int M4TRio_fread_delim(std::FILE* file, std::string& out, const char* delims, int nDelims);
