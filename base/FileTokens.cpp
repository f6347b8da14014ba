/*
 * Reads tokens one character at a time and pushes nothing back: the character that ends a token is
 * consumed and counted, so a result of 0 means the file was already at its end.
 */
#include "base/FileTokens.h"

#include "base/Log.h"

int M4TRio_fread_str(std::FILE* file, std::string& out)
{
    out.clear();
    bool quoted = false;
    int consumed = 0;
    for (;;)
    {
        int c = std::fgetc(file);
        if (c == EOF)
        {
            if (quoted)
                ReportError("M4TRio_fread_str warning:\r\n - string open at EOF");
            return consumed;
        }
        ++consumed;
        if (c == ' ' || c == '\t')
        {
            // Leading blanks are skipped but counted: two spaces, then "ab c", give "ab" and 5.
            if (quoted)
                out += static_cast<char>(c);
            else if (!out.empty())
                return consumed;
        }
        else if (c == '\r' || c == '\n')
        {
            if (quoted)
                ReportError("M4TRio_fread_str warning:\r\n - newline in string");
            else if (!out.empty())
                return consumed;
        }
        else if (c == '"')
        {
            // The closing quote ends the token even when it is empty, so a pair of quotes gives an
            // empty string and 2.
            if (quoted)
                return consumed;
            quoted = true;
        }
        else
            out += static_cast<char>(c);
    }
}

int M4TRio_fread_delim(std::FILE* file, std::string& out, const char* delims, int nDelims)
{
    out.clear();
    int consumed = 0;
    for (;;)
    {
        int c = std::fgetc(file);
        if (c == EOF)
            return consumed;
        ++consumed;
        // fgetc returns 0 to 255, so the cast lets delimiters above 127 match where char is
        // signed.
        for (int i = 0; i < nDelims; ++i)
            if (c == static_cast<unsigned char>(delims[i]))
                return consumed;
        out += static_cast<char>(c);
    }
}
