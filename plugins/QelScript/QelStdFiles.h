#pragma once
// The standard library's file, echo and dialog commands, and the streams
// that a script run opens with them.
//
// A script holds a stream by an opaque id in a voidptr variable, never by its
// address: every call looks the id up in the table of the innermost run on
// this thread, so a closed stream, an id of another run or any made-up value
// is refused with a report. A run's streams close when the run ends.
//
// Scripts are the user's own code and may open, read and write any file the
// user may; the commands do not confine them to a folder.
#include <cstdint>
#include <cstdio>
#include <map>

// The streams of one script run; lives as long as the run's context, on the
// thread that runs it.
class QsRunFiles
{
  public:
    QsRunFiles();
    ~QsRunFiles();
    QsRunFiles(const QsRunFiles&) = delete;
    QsRunFiles& operator=(const QsRunFiles&) = delete;

    // The innermost run of this thread, or null outside any run.
    static QsRunFiles* Current();

    // A new id for the open stream, which the table then owns.
    void* Add(std::FILE* stream);
    // The stream of an id of this run, or null.
    std::FILE* Find(void* id) const;
    // Closes and forgets the stream; false when the id is not this run's.
    bool Close(void* id, bool& closed);
    int nOpen() const { return static_cast<int>(m_Open.size()); }

  private:
    std::map<uintptr_t, std::FILE*> m_Open;
    QsRunFiles* m_pOuter;
};

// Registers "QelScript.stdlib." echo, EditUI, MessageBox and the file
// commands; false when any registration was refused.
[[nodiscard]] bool QsRegisterStdFiles();
