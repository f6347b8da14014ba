// The standard library's echo, EditUI, MessageBox and file commands. Their
// messages read "QelScript::<command> error:\r\n - <reason>".
#include "QelStdFiles.h"

#include <atomic>
#include <initializer_list>
#include <string>

#include "QelBuiltins.h"
#include "sdk/qelSDK.h"

namespace
{
// Carries out the script's echo, dialog and file commands and keeps track of the streams a run has
// open. A QsRunFiles object makes itself the thread's current run through this pointer and puts
// the outer one back when it is destroyed, so nested runs form a stack. Open stores a new stream
// in the current run and hands the script an id; later commands pass that id to StreamArg, which
// looks it up in the same run before any C file function is called. QsRegisterStdFiles ties
// command names and parameter types to the exports at the end, and those types must agree with
// what the commands read.
thread_local QsRunFiles* t_CurrentRun = nullptr;
// Ids are never reused, and do not look like addresses.
std::atomic<uintptr_t> g_NextFileId{0x4649'4c45'0000'0001ull};

using QelBuiltin::Fail;

// Accepts a null list and answers null, so Get and Text can be called without checking args first.
qelVar Item(qelVar args, int index)
{
    return args ? qlist_GetItemI(args, index) : nullptr;
}

// pOut must point to storage of the size that typeId implies, since only an untyped address is
// passed on.
bool Get(qelVar args, int index, int32_t typeId, void* pOut)
{
    qelVar item = Item(args, index);
    return item && qvar_GetValueEx(item, typeId, pOut);
}

// Takes only real strings: a number is not converted but yields null. The pointer comes straight
// from the string variable and is not copied here.
const char* Text(qelVar args, int index)
{
    qelVar item = Item(args, index);
    return item && qvar_IsType(item, qVarID_string) ? qstr_GetText(item) : nullptr;
}

// The address of value goes to the host as is, so T must have the size and layout of typeId. A
// null rval and a refused store are both reported with reason.
template <typename T> bool Answer(const char* tag, qelVar rval, int32_t typeId, T value, const char* reason)
{
    return (rval && qvar_SetValueEx(rval, typeId, &value)) || Fail(tag, reason);
}

// The stream of argument 0: its id must be one of this run's open streams.
std::FILE* StreamArg(const char* tag, qelVar args, void** pId = nullptr)
{
    void* id = nullptr;
    if (!Get(args, 0, qVarID_voidptr, &id))
    {
        Fail(tag, "cannot get hFile");
        return nullptr;
    }
    // Null is what a failed fopen leaves in the script's variable, so it gets a message of its
    // own.
    if (!id)
    {
        Fail(tag, "null file handle");
        return nullptr;
    }
    // The id is only a key for the lookup and is never used as an address; without a current run
    // there is nothing it could match.
    QsRunFiles* pRun = QsRunFiles::Current();
    std::FILE* stream = pRun ? pRun->Find(id) : nullptr;
    if (!stream)
        Fail(tag, "invalid file handle: not an open file of this script run");
    if (pId)
        *pId = id;
    return stream;
}

// A new stream of this run, or null (a failed open is no failure of the
// call). Outside a script run nobody would close it, so nothing is opened.
bool Open(const char* tag, qelVar args, int first, void*& id)
{
    // Cleared first, so a failed fopen shows as a null id together with a true return.
    id = nullptr;
    const char* name = Text(args, first);
    if (!name)
        return Fail(tag, "cannot get FileName");
    const char* mode = Text(args, first + 1);
    if (!mode)
        return Fail(tag, "cannot get Mode");
    QsRunFiles* pRun = QsRunFiles::Current();
    if (!pRun)
        return Fail(tag, "files are opened only by a running script");
    // From Add on the run owns the stream and closes it at its end if the script does not.
    if (std::FILE* stream = std::fopen(name, mode))
        id = pRun->Add(stream);
    return true;
}

// Where the bytes of a data variable are and how many there are; false
// (reported) for a type that has no byte form.
bool DataBytes(const char* tag, qelVar hData, bool reading, void*& pBytes, size_t& size)
{
    // The type decides everything here, because fread and fwrite below trust the size this
    // function reports.
    const int32_t type = qvar_GetTypeID(hData);
    if (type == qVarID_none || type == qVarID_void)
        return Fail(tag, "illegal data type");
    // A reference's bytes are a host address: never read or written.
    if (type == qVarID_hvar || type == qVarID_varref)
        return Fail(tag, "illegal data type (2)");
    void* pData = qvar_GetDataPtr(hData);
    if (!pData)
        return Fail(tag, "cannot get variable data handle");
    // Right for the fixed-size types; strings and buffers replace it below with the address of
    // their contents.
    pBytes = pData;
    switch (type)
    {
    // The sizes from here on are the number of raw bytes moved, with no conversion, so files hold
    // values in the machine's byte order.
    case qVarID_bool:
    case qVarID_char:
    case qVarID_byte:
    case qVarID_sbyte:
        size = 1;
        return true;
    case qVarID_short:
    case qVarID_ushort:
        size = 2;
        return true;
    case qVarID_int:
    case qVarID_uint:
    case qVarID_float:
        size = 4;
        return true;
    case qVarID_int64:
    case qVarID_double:
        size = 8;
        return true;
    case qVarID_colour:
    case qVarID_vector3c:
        size = 3;
        return true;
    case qVarID_vector3f:
    case qVarID_vector3i:
        size = 12;
        return true;
    case qVarID_vector3d:
        size = 24;
        return true;
    // Text can be written but not read into, since the length of the present text says nothing
    // about room for new data. "abc" is written as 3 bytes, without the terminating zero.
    case qVarID_string:
        if (reading)
            break;
        {
            const char* text = qstr_GetText(hData);
            pBytes = const_cast<char*>(text ? text : "");
            size = std::char_traits<char>::length(static_cast<const char*>(pBytes));
        }
        return true;
    // The buffer's present size is the amount moved, so a script must size a buffer before reading
    // into it. A buffer without memory counts as 0 bytes.
    case qVarID_buffer:
        pBytes = qbuffer_GetPtr(hData);
        size = pBytes ? static_cast<size_t>(qbuffer_MemSize(hData)) : 0;
        return true;
    // File ids are refused here too, as voidptr has no case of its own.
    default:
        break;
    }
    return Fail(tag, "illegal data type (2)");
}

// Checks the stream before the data variable, then moves the whole value in one call. A failed
// transfer is an answer of false, not a failed call.
bool Transfer(qelVar rval, qelVar args, const char* tag, bool reading)
{
    std::FILE* stream = StreamArg(tag, args);
    if (!stream)
        return false;
    // The argument is a reference, so hData is the script's own variable and fread fills it in
    // place.
    qelVar hData = nullptr;
    if (!Get(args, 1, qVarID_varref, &hData) || !hData)
        return Fail(tag, "cannot get data variable");
    void* pBytes = nullptr;
    size_t size = 0;
    if (!DataBytes(tag, hData, reading, pBytes, size))
        return false;
    bool done = false;
    // One item of size bytes is asked for, so the result is 1 only for a complete transfer.
    // Reading a 12-byte vector with 5 bytes left in the file answers false, although those bytes
    // are consumed. With size 0 nothing is moved and the answer stays false.
    if (size > 0)
        done = (reading ? std::fread(pBytes, size, 1, stream) : std::fwrite(pBytes, size, 1, stream)) == 1;
    return Answer(tag, rval, qVarID_bool, done, "cannot set rval");
}

// --- the commands ---

bool Echo(qelVar, qelVar args)
{
    const char* text = Text(args, 0);
    if (!text)
        return Fail("echo", "cannot get text");
    // The report channel doubles as the script's output; this call signals no error.
    qelReportError(text);
    return true;
}

bool EditUI(qelVar rval, qelVar args)
{
    // Stored in rval before anything can fail, so a script that reads the answer after an early
    // error sees "not confirmed".
    bool confirmed = false;
    if (!rval || !qvar_SetValueEx(rval, qVarID_bool, &confirmed))
        return Fail("EditUI", "cannot set rvalue");
    qelVar hVar = nullptr;
    if (!Get(args, 0, qVarID_hvar, &hVar))
        return Fail("EditUI", "cannot get var");
    const char* prompt = Text(args, 1);
    if (!prompt)
        return Fail("EditUI", "cannot get edit prompt");
    // The handle is tested only after the prompt has been read, so with both wrong the prompt is
    // the one reported.
    if (!hVar)
        return Fail("EditUI", "invalid var handle");
    if (qvar_GetTypeID(hVar) == qVarID_none)
        return Fail("EditUI", "invalid var type");
    // Blocks until the user is done; the edit is made on hVar itself and only the confirmation
    // comes back.
    confirmed = qvar_EditUI(hVar, prompt, 0, nullptr);
    return Answer("EditUI", rval, qVarID_bool, confirmed, "cannot set rvalue");
}

// Style and answer keep the Windows message-box numbers: scripts test them.
bool MessageBox(qelVar rval, qelVar args)
{
    // Stored ahead of the checks, so a call that fails before showing the box reads as cancelled.
    uint32_t answer = 2; // IDCANCEL
    if (!rval || !qvar_SetValueEx(rval, qVarID_uint, &answer))
        return Fail("MessageBox", "cannot set rvalue");
    if (!args)
        return false;
    const char* message = Text(args, 0);
    if (!message)
        return Fail("MessageBox", "cannot get message");
    uint32_t style = 0;
    if (!Get(args, 1, qVarID_uint, &style))
        return Fail("MessageBox", "cannot get nType");
    answer = static_cast<uint32_t>(qapp_MessageBox(message, style));
    return Answer("MessageBox", rval, qVarID_uint, answer, "cannot set rvalue");
}

// A file that cannot be opened gives a null id and a successful call; only bad arguments or a
// missing run fail the call.
bool Fopen(qelVar rval, qelVar args)
{
    if (!args)
        return false;
    void* id = nullptr;
    return Open("fopen", args, 0, id) && Answer("fopen", rval, qVarID_voidptr, id, "cannot set rval");
}

// Differs from fopen in that the id goes into the variable given as argument 0, name and mode move
// up by one, and the answer is true when the file was opened.
bool Fopen_s(qelVar rval, qelVar args)
{
    if (!args)
        return false;
    qelVar hTarget = nullptr;
    if (!Get(args, 0, qVarID_varref, &hTarget))
        return Fail("fopen_s", "cannot get FileHandle argument");
    if (!hTarget)
        return Fail("fopen_s", "invalid get FileHandle argument");
    void* id = nullptr;
    if (!Open("fopen_s", args, 1, id))
        return false;
    if (!qvar_SetValueEx(hTarget, qVarID_voidptr, &id))
    {
        // The script never received the id and could not close the stream itself, so it is closed
        // at once. A non-null id proves that Open had a current run, hence Current() is not null
        // here.
        bool closed = false;
        if (id)
            QsRunFiles::Current()->Close(id, closed);
        return Fail("fopen_s", "cannot set file handle value");
    }
    return Answer("fopen_s", rval, qVarID_bool, id != nullptr, "cannot set rval");
}

// StreamArg has just found the id in the current run, so neither Current() nor the lookup in Close
// can fail. The answer is false if fclose reports an error, but the id is gone either way.
bool Fclose(qelVar rval, qelVar args)
{
    void* id = nullptr;
    if (!args || !StreamArg("fclose", args, &id))
        return false;
    bool closed = false;
    QsRunFiles::Current()->Close(id, closed);
    return Answer("fclose", rval, qVarID_bool, closed, "cannot set rval");
}

bool Ftell(qelVar rval, qelVar args)
{
    std::FILE* stream = args ? StreamArg("ftell", args) : nullptr;
    if (!stream)
        return false;
    // On failure ftello gives -1, which is passed to the script as the position.
    return Answer("ftell", rval, qVarID_int64, static_cast<int64_t>(ftello(stream)), "cannot set rval");
}

bool Rewind(qelVar, qelVar args)
{
    std::FILE* stream = args ? StreamArg("rewind", args) : nullptr;
    if (!stream)
        return false;
    // Also clears the stream's error and end-of-file marks, and reports no result, so there is
    // nothing to put in rval.
    std::rewind(stream);
    return true;
}

bool Fseek(qelVar rval, qelVar args)
{
    std::FILE* stream = args ? StreamArg("fseek", args) : nullptr;
    if (!stream)
        return false;
    int64_t offset = 0;
    int32_t origin = 0;
    if (!Get(args, 1, qVarID_int64, &offset))
        return Fail("fseek", "cannot get Offset");
    if (!Get(args, 2, qVarID_int, &origin))
        return Fail("fseek", "cannot get Origin");
    // origin reaches fseeko unchanged and must be one of the platform's SEEK_ values. A refused
    // seek answers false without a report.
    const bool moved = fseeko(stream, static_cast<off_t>(offset), origin) == 0;
    return Answer("fseek", rval, qVarID_bool, moved, "cannot set rval");
}

bool Fwrite(qelVar rval, qelVar args)
{
    return args && Transfer(rval, args, "fwrite", false);
}

bool Fread(qelVar rval, qelVar args)
{
    return args && Transfer(rval, args, "fread", true);
}

bool Fgetc(qelVar rval, qelVar args)
{
    std::FILE* stream = args ? StreamArg("fgetc", args) : nullptr;
    if (!stream)
        return false;
    const int c = std::fgetc(stream);
    // Bytes come back as 0 to 255, so -1 cannot be mistaken for data; it stands for both end of
    // file and a read error.
    return Answer("fgetc", rval, qVarID_int, static_cast<int32_t>(c == EOF ? -1 : c), "cannot set rval");
}

bool Fputc(qelVar rval, qelVar args)
{
    std::FILE* stream = args ? StreamArg("fputc", args) : nullptr;
    if (!stream)
        return false;
    int32_t value = 0;
    if (!Get(args, 1, qVarID_int, &value))
        return Fail("fputc", "cannot get char");
    // fputc writes the value as an unsigned char and returns that byte. 65 returns 65 and answers
    // true; 256 writes a 0 byte, returns 0 and answers false.
    const bool exact = std::fputc(value, stream) == value;
    return Answer("fputc", rval, qVarID_bool, exact, "cannot set rval");
}

// exportName must match one of the exports at the end of the file, and params must list the
// arguments in the order the command reads them.
bool Load(const char* command, const char* exportName, int32_t returnType,
          std::initializer_list<std::pair<const char*, int32_t>> params)
{
    return qfunc_LoadWithArgs((std::string("QelScript.stdlib.") + command).c_str(), exportName, returnType,
                              params) != nullptr;
}
} // namespace

// The initialiser saves the outer run before the body replaces it; the object has to be created on
// the thread that will run the script.
QsRunFiles::QsRunFiles() : m_pOuter(t_CurrentRun)
{
    t_CurrentRun = this;
}

QsRunFiles::~QsRunFiles()
{
    // Closes what the script left open, ignoring close errors because no script is left to be
    // told.
    for (auto& [id, stream] : m_Open)
        std::fclose(stream);
    // Only the innermost run puts its outer one back, so runs on a thread must end in the reverse
    // order of their start.
    if (t_CurrentRun == this)
        t_CurrentRun = m_pOuter;
}

QsRunFiles* QsRunFiles::Current()
{
    return t_CurrentRun;
}

void* QsRunFiles::Add(std::FILE* stream)
{
    // The counter is shared by all threads and fetch_add is atomic, so no two streams get the same
    // id, even in different runs.
    const uintptr_t id = g_NextFileId.fetch_add(1);
    m_Open.emplace(id, stream);
    return reinterpret_cast<void*>(id);
}

std::FILE* QsRunFiles::Find(void* id) const
{
    const auto it = m_Open.find(reinterpret_cast<uintptr_t>(id));
    return it == m_Open.end() ? nullptr : it->second;
}

// closed is written only when the id is found, so callers give it a starting value.
bool QsRunFiles::Close(void* id, bool& closed)
{
    const auto it = m_Open.find(reinterpret_cast<uintptr_t>(id));
    if (it == m_Open.end())
        return false;
    closed = std::fclose(it->second) == 0;
    // Erased even if fclose failed, because a stream may not be used again after fclose whatever
    // it returned.
    m_Open.erase(it);
    return true;
}

bool QsRegisterStdFiles()
{
    // Short names for the two types that recur in the table below.
    constexpr int32_t S = qVarID_string, P = qVarID_voidptr;
    bool ok = Load("EditUI", "ExtEditUI", qVarID_bool, {{"hVar", qVarID_hvar}, {"Prompt", S}});
    // Load stands to the left of && ok, so it runs even after an earlier failure: one refused
    // command does not keep the rest from being registered.
    ok = Load("echo", "ExtEcho", qVarID_void, {{"text", S}}) && ok;
    ok = Load("MessageBox", "ExtMessageBox", qVarID_uint, {{"Message", S}, {"Style", qVarID_uint}}) && ok;
    ok = Load("fopen", "ExtFopen", P, {{"FileName", S}, {"Mode", S}}) && ok;
    // hFile is a reference here because the command writes it; the other file commands take the id
    // by value.
    ok = Load("fopen_s", "ExtFopen_s", qVarID_bool,
              {{"hFile", qVarID_varref}, {"FileName", S}, {"Mode", S}}) &&
         ok;
    ok = Load("fclose", "ExtFclose", qVarID_bool, {{"hFile", P}}) && ok;
    ok = Load("ftell", "ExtFtell", qVarID_int64, {{"hFile", P}}) && ok;
    ok = Load("rewind", "ExtRewind", qVarID_void, {{"hFile", P}}) && ok;
    ok = Load("fseek", "ExtFseek", qVarID_bool,
              {{"hFile", P}, {"Offset", qVarID_int64}, {"Origin", qVarID_int}}) &&
         ok;
    ok = Load("fwrite", "ExtFwrite", qVarID_bool, {{"hFile", P}, {"Data", qVarID_varref}}) && ok;
    ok = Load("fread", "ExtFread", qVarID_bool, {{"hFile", P}, {"Data", qVarID_varref}}) && ok;
    ok = Load("fgetc", "ExtFgetc", qVarID_int, {{"hFile", P}}) && ok;
    ok = Load("fputc", "ExtFputc", qVarID_bool, {{"hFile", P}, {"char", qVarID_int}}) && ok;
    return ok;
}

// fn is called with rval and args, names that QEL_GUARDED_ENTRY has to bring into scope.
#define QS_STDFILES_EXPORT(exportName, fn) QEL_GUARDED_ENTRY(QelScript, exportName, fn(rval, args))

// C linkage keeps the export names unmangled, so that they equal the strings given to Load.
extern "C"
{
    QS_STDFILES_EXPORT(ExtEditUI, EditUI)
    QS_STDFILES_EXPORT(ExtEcho, Echo)
    QS_STDFILES_EXPORT(ExtMessageBox, MessageBox)
    QS_STDFILES_EXPORT(ExtFopen, Fopen)
    QS_STDFILES_EXPORT(ExtFopen_s, Fopen_s)
    QS_STDFILES_EXPORT(ExtFclose, Fclose)
    QS_STDFILES_EXPORT(ExtFtell, Ftell)
    QS_STDFILES_EXPORT(ExtRewind, Rewind)
    QS_STDFILES_EXPORT(ExtFseek, Fseek)
    QS_STDFILES_EXPORT(ExtFwrite, Fwrite)
    QS_STDFILES_EXPORT(ExtFread, Fread)
    QS_STDFILES_EXPORT(ExtFgetc, Fgetc)
    QS_STDFILES_EXPORT(ExtFputc, Fputc)
} // extern "C"
