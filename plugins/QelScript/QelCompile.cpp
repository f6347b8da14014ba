// The compiler: a script's lines into a code block tree, every command bound
// to a registered function, every name to a host variable and every literal
// to a typed host variable before the script runs. It stops at the first
// error.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "CqCodeBlock.h"
#include "CqScript.h"
#include "QelScript.h"
#include "ScriptText.h"

namespace QelScript
{
namespace
{
// Counts the NestingLevel objects now open on this thread. It is per thread so that scripts
// compiled at the same time do not use up each other's levels.
thread_local int t_Nesting = 0;
// Set once the compilation of this thread has reported a nesting too deep:
// the levels it unwinds through add nothing to that one report.
thread_local bool t_TooDeepReported = false;
} // namespace

// The count goes up even when the level is too deep, because the destructor lowers it in either
// case. With a limit of N the Nth open level still passes and the next one is too deep.
NestingLevel::NestingLevel() : m_TooDeep(++t_Nesting > kMaxNesting)
{
}

NestingLevel::~NestingLevel()
{
    // Runs on every way out of the scope, which is why callers hold the object as a local variable
    // and need no clean-up on their error returns.
    --t_Nesting;
}

std::string NestingLevel::Message()
{
    return "Blocks and calls are nested too deeply (at most " + std::to_string(kMaxNesting) + " levels).";
}

namespace
{
bool LineError(CqCodeBlock& block, int line, const std::string& message)
{
    // Takes the zero-based line. The answer is false so that a failing step can report and return
    // in one statement.
    block.Script()->ReportLineError(message, line);
    return false;
}

bool LogFail(const char* text)
{
    // These texts go to the log and not to qelReportError: the cause was reported where it arose,
    // and each outer level adds only its place in the chain of calls.
    if (!t_TooDeepReported)
        qelWriteToLog(text);
    return false;
}

std::string TypeName(int32_t typeId)
{
    return qtype_NameOr(typeId, "");
}

std::string_view FirstWord(std::string_view text)
{
    // Without a blank find_first_of gives npos and substr takes the whole text, so a bare 'do' is
    // its own first word. The view lasts only as long as the string behind text.
    return text.substr(0, text.find_first_of(" \t"));
}

// Pairs every 'do' with the 'while' that closes it, as a scan forward from
// the 'do' counting the loops opened and closed on the way would; a 'while'
// with no open 'do' closes nothing.
std::vector<int> MatchDoWhile(const CqScript& script)
{
    const int n = script.nLines();
    std::vector<int> whileOf(static_cast<size_t>(n), -1);
    std::vector<int> open;
    for (int i = 0; i < n; ++i)
    {
        const std::string text = script.GetLine(i);
        const std::string_view word = FirstWord(text);
        if (word == "do")
            open.push_back(i);
        else if (word == "while" && !open.empty())
        {
            whileOf[static_cast<size_t>(open.back())] = i;
            open.pop_back();
        }
    }
    return whileOf;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    const std::string other = b;
    if (a.size() != other.size())
        return false;
    // The casts are needed because tolower is undefined for negative values other than EOF, and a
    // plain char may be negative.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

bool IsLetter(char c)
{
    // Fixed ASCII ranges, unlike isalpha, keep the set of legal variable names independent of the
    // locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The line's tokens, views into text; a line that cannot be split is
// reported by the tokeniser, then here with the caller's name and the
// zero-based line.
bool Tokens(CqCodeBlock&, int line, std::string_view text, std::vector<std::string_view>& tokens,
            const char* caller)
{
    // The caller must keep the string behind text alive and unchanged for as long as it reads the
    // tokens.
    std::string error;
    if (qs_text::SplitCommand(text, tokens, error))
        return true;
    qelReportError(error);
    return qelReportFailure(caller, "parse command failed on line " + std::to_string(line));
}

bool TooDeep(CqCodeBlock& block, int line)
{
    // Set before the first level returns, so that LogFail is already silent for all the levels
    // above.
    t_TooDeepReported = true;
    return LineError(block, line, NestingLevel::Message());
}

// The body of one clause of an if chain, up to the line that stops it.
// Answers the stopping line, or -1 on failure (reported).
int CompileIfBody(CqCodeBlock& inner, int from, const char* clause, int clauseLine, std::string& stopWord)
{
    CqScript* pScript = inner.Script();
    int current = from;
    for (;;)
    {
        // The report names the line of the clause that was left open, since the end of the script
        // would not tell which one it was.
        if (current >= pScript->nLines())
        {
            LineError(inner, clauseLine, std::string("Cannot find matching 'endif' for '") + clause + "' statement.");
            return -1;
        }
        const std::string text = pScript->GetLine(current);
        if (text.empty())
        {
            ++current;
            continue;
        }
        std::vector<std::string_view> tokens;
        if (!Tokens(inner, current, text, tokens, "QelScript::CompileIf"))
            return -1;
        const std::string_view word = tokens.empty() ? std::string_view() : tokens[0];
        // The stop words must be caught before CompileLine, which refuses them as having no 'if'.
        // The 'endif' of a nested chain does not show up here, because CompileLine consumes that
        // chain whole.
        if (word == "elseif" || word == "else" || word == "endif")
        {
            // Copied into a string, because word is a view into text, which is gone after the
            // return.
            stopWord = word;
            return current;
        }
        const int consumed = CompileLine(inner, current);
        if (consumed < 1)
        {
            LogFail("QelScript::CompileIf error:\r\n - call to CompileLine failed");
            return -1;
        }
        // A nested chain or loop consumes several lines at once, so current lands on the first
        // line after it.
        current += consumed;
    }
}
} // namespace

// Walks only the top level of the script; CompileLine takes a whole chain or loop in one step and
// builds what lies inside. After a failure the part of the tree built so far is still in main, so
// the tree may be run only when the answer is true.
bool CompileScript(CqCodeBlock& main)
{
    CqScript* pScript = main.Script();
    if (!pScript)
        return qelReportFailure("QelScript::CompileScript", "cannot get script handle");
    const int n = pScript->nLines();
    if (n < 1)
        return qelReportFailure("QelScript::CompileScript", "script has no lines");
    // Left set by an earlier script on this thread, the flag would silence LogFail for this one.
    t_TooDeepReported = false;
    int line = 0;
    while (line < n)
    {
        const int consumed = CompileLine(main, line);
        if (consumed < 1)
        {
            qelReportError("QelScript compilation aborted on line " + std::to_string(line + 1) +
                           " following errors.");
            return false;
        }
        line += consumed;
    }
    return true;
}

// Answers the number of lines used, 0 on failure. Callers add the answer to their position, so an
// empty line must answer 1. The reporting functions answer a bool; the ", 0" after them drops it
// and returns the count.
int CompileLine(CqCodeBlock& block, int line)
{
    CqScript* pScript = block.Script();
    if (!pScript)
        return qelReportFailure("QelScript::CompileLine", "cannot get script"), 0;
    const std::string text = pScript->GetLine(line);
    if (text.empty())
        return 1;
    std::vector<std::string_view> tokens;
    if (!Tokens(block, line, text, tokens, "QelScript::CompileLine"))
        return 0;
    if (tokens.empty())
        return 1;
    const std::string name(tokens[0]);
    // The block keywords are handled before CompileStatement because they span several lines,
    // while a statement is always a single one.
    if (name == "if")
    {
        // Each block is a level of recursion here.
        NestingLevel level;
        // The level stays open until CompileIf has returned, so it covers the conditions and
        // bodies of the whole chain.
        if (level.TooDeep())
            return TooDeep(block, line), 0;
        const int consumed = CompileIf(block, line);
        return consumed > 0 ? consumed : (LogFail("QelScript::CompileLine error:\r\n - call to CompileIf failed"), 0);
    }
    // CompileIfBody takes these words out of a clause's body, so one that arrives here has no open
    // 'if' at its own level, for example an 'else' directly inside a 'do' body.
    if (name == "elseif" || name == "else" || name == "endif")
        return LineError(block, line, "Cannot find matching 'if' statement for '" + name + "'."), 0;
    if (name == "do")
    {
        if (tokens.size() > 1)
            return LineError(block, line, "'do' does not take arguments."), 0;
        // Opened before any block is made, so a loop that is too deep adds nothing to the tree.
        NestingLevel level;
        if (level.TooDeep())
            return TooDeep(block, line), 0;
        const int consumed = CompileDo(block, line);
        return consumed > 0 ? consumed : (LogFail("QelScript::CompileLine error:\r\n - call to CompileDo failed"), 0);
    }
    // CompileDo stops short of its own 'while', so this one either closes nothing or stands inside
    // an 'if' that was opened in the loop and not ended.
    if (name == "while")
        return LineError(block, line, "Cannot find matching 'do' statement for 'while'."), 0;
    if (!CompileStatement(block, line, text))
        return LogFail("QelScript::CompileLine error:\r\n - call to CompileStatement failed"), 0;
    return 1;
}

// Compiles one command, which is either a whole line or the inside of an argument in angle
// brackets. For a line, block is the enclosing block; for an argument, it is the call, clause or
// loop that takes the result. The op code of block tells the two cases apart.
bool CompileStatement(CqCodeBlock& block, int line, std::string_view text)
{
    if (!block.Script())
        return qelReportFailure("QelScript::CompileStatement", "cannot get script");
    std::vector<std::string_view> tokens;
    if (!Tokens(block, line, text, tokens, "QelScript::CompileStatement"))
        return false;
    if (tokens.empty())
        return qelReportFailure("QelScript::CompileStatement", "empty statement string");
    const std::string name(tokens[0]);
    const std::vector<std::string_view> args(tokens.begin() + 1, tokens.end());

    // Type names are tried first, so a command that shares its name with a type cannot be called.
    if (const int32_t typeId = qtype_GetID(name.c_str()); typeId != 0)
    {
        // Only a plain block takes declarations. Inside angle brackets block is a call, a clause
        // or a loop, so a declaration there is refused.
        if (block.GetOpCode() != QS_OP_BLOCK)
            return LineError(block, line, "Invalid location for variable declaration.");
        return CompileDecl(block, line, typeId, args) ||
               LogFail("QelScript::CompileStatement error:\r\n - call to CompileDecl failed");
    }
    // CompileLine has already dealt with these words at the start of a line, so here they come
    // from inside angle brackets.
    if (name == "if" || name == "elseif" || name == "else" || name == "endif")
        return LineError(block, line, "Invalid if/else/endif statement.");
    if (name == "do" || name == "while")
        return LineError(block, line, "Invalid do/while statement.");

    // The search goes from intrinsics to the standard library and then to the name as written,
    // which reaches other registered functions by their full name. Only a hit in the first search
    // keeps the intrinsic op code, and the argument offset below depends on it.
    int32_t opCode = QS_OP_INTRINSIC;
    qelVar hFunc = qfunc_GetFunc(("QelScript.intrinsic." + name).c_str());
    if (!hFunc)
    {
        opCode = QS_OP_CALL;
        hFunc = qfunc_GetFunc(("QelScript.stdlib." + name).c_str());
    }
    if (!hFunc)
        hFunc = qfunc_GetFunc(name.c_str());
    if (!hFunc)
        return LineError(block, line, "Unrecognised command '" + name + "'.");

    CqCodeBlock call;
    // The child joins the tree before its arguments are checked. An error further down leaves it
    // incomplete, but the failure travels up to CompileScript, which then answers false.
    if (!block.NewChild(call, opCode, line, hFunc))
        return qelReportFailure("QelScript::CompileStatement", "cannot create child code block");
    qelVar hPrototype = call.GetArgPrototype();
    // An intrinsic's prototype starts with the context, which the script does not write:
    // RunScriptFile has three parameters, so the offset of 1 leaves two for the script.
    const int offset = opCode == QS_OP_INTRINSIC ? 1 : 0;
    const int expected = qlist_nItems(hPrototype) - offset;
    if (expected != static_cast<int>(args.size()))
        return LineError(block, line,
                         std::to_string(expected) + " argument(s) expected for command '" + name + "'; " +
                             std::to_string(args.size()) + " found.");
    for (size_t i = 0; i < args.size(); ++i)
    {
        // The same offset pairs the script's argument 0 with prototype item 1 of an intrinsic, or
        // item 0 of another function.
        const int32_t type = qvar_GetTypeID(qlist_GetItemI(hPrototype, static_cast<int>(i) + offset));
        if (!CompileArg(call, line, args[i], type))
            return LogFail("QelScript::CompileStatement error:\r\n - call to CompileArg failed");
    }
    return true;
}

bool CompileDecl(CqCodeBlock& block, int line, int32_t typeId, const std::vector<std::string_view>& names)
{
    if (names.empty())
        return LineError(block, line, "Variable name expected after type in declaration.");
    for (const std::string_view view : names)
    {
        const std::string name(view);
        // True once the current part of the name, counted from the last dot, has a letter. A digit
        // or a dot needs one before it: a1 and a.b2 pass, 1a and _1 fail at the digit, and a.1
        // fails because the dot cleared the flag.
        bool letter = false;
        for (const char c : name)
        {
            if (IsLetter(c))
                letter = true;
            else if (c == '_')
                continue;
            else if (IsDigit(c) || c == '.')
            {
                if (!letter)
                    return LineError(block, line, "Variable name '" + name + "' is invalid.");
                if (c == '.')
                    letter = false;
            }
            else
                return LineError(block, line,
                                 "Variable name '" + name + "' is invalid; character '" + std::string(1, c) +
                                     "' is illegal.");
        }
        // Catches names that end without the letter they need, such as a lone underscore or "a."
        // with nothing after the dot.
        if (!letter)
            return LineError(block, line, "Variable name '" + name + "' is invalid.");
        // Only this block's own stack is asked, so an inner block may reuse a name of an outer
        // one. With the same name twice on one line the second fails, because the first is
        // declared by then.
        if (qlist_GetItemA(block.GetStack(), name.c_str()))
            return LineError(block, line, "Variable '" + name + "' is already defined.");
        // DeclareVar must be used rather than adding to the stack list directly: FindVar skips a
        // stack that is marked empty, and a name added behind its back would not be found.
        if (!block.DeclareVar(typeId, name.c_str()))
            return qelReportFailure("QelScript::CompileDecl", "cannot create variable");
    }
    return true;
}

// Adds exactly one entry to the argument list of block on success, so entries stay in the order of
// the parameters. The first character selects a nested call, an address or a dereference; what
// remains is a known variable or else a literal. paramType serves literals alone: the type of a
// variable or of a call's result is not checked here.
bool CompileArg(CqCodeBlock& block, int line, std::string_view view, int32_t paramType)
{
    if (view.empty())
        return qelReportFailure("QelScript::CompileArg", "cannot get arg str");
    if (view[0] == '<')
    {
        // A nested call is compiled in place: the levels below see only
        // their own part of the line.
        NestingLevel level;
        if (level.TooDeep())
            return TooDeep(block, line);
        // Drops the first and last character, so <add a 1> is compiled as the statement add a 1.
        const std::string_view inner = view.size() >= 2 ? view.substr(1, view.size() - 2) : std::string_view();
        if (!CompileStatement(block, line, inner))
            return LogFail("QelScript::CompileArg error:\r\n - call to CompileStatement failed for opcall");
        // The call just compiled is the last child of block, because calls nested in it became its
        // own children. In set x <add <mul a b> c> the call of set has add as child 0, and add has
        // mul as child 0. The index must be taken before block gets another child.
        if (!block.NewArgBlockIndex(block.nChildren() - 1))
            return qelReportFailure("QelScript::CompileArg", "cannot add arg block for opcall");
        return true;
    }
    const std::string token(view);
    if (token[0] == '&')
    {
        const std::string name = token.substr(1);
        // The name is resolved now, so the variable must be declared above this line or be known
        // from outside the block.
        qelVar hFound = block.FindVar(name.c_str());
        if (!hFound)
            return LineError(block, line, "Cannot reference undefiend symbol '" + name + "'.");
        CqVar pointer;
        if (!pointer.Create(qVarID_hvar))
            return qelReportFailure("QelScript::CompileArg", "cannot create hvar container");
        // The literal holds the handle of the variable and not its value, so it still refers to
        // the variable after the script has changed the value.
        if (!pointer.SetValueEx(qVarID_hvar, &hFound))
            return qelReportFailure("QelScript::CompileArg", "cannot set hvar container value");
        if (!block.NewArgBlock(QS_ARG_LITERAL, pointer.GetHandle()))
            return qelReportFailure("QelScript::CompileArg", "cannot add reference as literal");
        return true;
    }
    if (token[0] == '*')
    {
        const std::string name = token.substr(1);
        qelVar hFound = block.FindVar(name.c_str());
        if (!hFound)
            return LineError(block, line, "Cannot dereference undefined symbol '" + name + "'.");
        // The entry keeps the pointer variable itself, since what it points to is known only when
        // the script runs.
        if (!block.NewArgBlock(QS_ARG_DEREF, hFound))
            return qelReportFailure("QelScript::CompileArg", "cannot add dereference arg");
        return true;
    }
    // Variables come before literals, so a variable named true hides the literal. Numbers and
    // quoted texts cannot be hidden by a declared name, because CompileDecl refuses a leading
    // digit or dot and any quote.
    if (qelVar hFound = block.FindVar(token.c_str()))
    {
        if (!block.NewArgBlock(QS_ARG_VAR, hFound))
            return qelReportFailure("QelScript::CompileArg", "cannot add arg");
        return true;
    }
    if (paramType == qVarID_none)
        return LineError(block, line, "Cannot get data type for literal argument '" + token + "'.");
    CqVar literal;
    // The literal gets the parameter's type before it is parsed, because CompileArgLiteral chooses
    // its rules by the type of the target.
    if (!literal.Create(paramType))
        return qelReportFailure("QelScript::CompileArg", "cannot create arg var");
    if (!CompileArgLiteral(block, line, token, literal.GetHandle()))
        return LogFail("QelScript::CompileArg error:\r\n - call to CompileArgLiteral failed");
    if (!block.NewArgBlock(QS_ARG_LITERAL, literal.GetHandle()))
        return qelReportFailure("QelScript::CompileArg", "cannot add literal var");
    return true;
}

bool CompileArgLiteral(CqCodeBlock& block, int line, const std::string& token, qelVar hTarget)
{
    // The same token is read differently for each target: 5 is converted by the host for an int,
    // becomes an int64 inside a variant and is an error for a bool or a string.
    const int32_t type = qvar_GetTypeID(hTarget);
    switch (type)
    {
    // This goes one level deep at most, because the variant's inner variable is given a type other
    // than variant before the call back to this function.
    case qVarID_variant:
        return CompileArgVariantLiteral(block, line, token, hTarget) ||
               LogFail("QelScript::CompileArgLiteral error:\r\n - call to CompileArgVariantLiteral failed");
    case qVarID_bool:
    {
        if (token != "true" && token != "false")
            return LineError(block, line, "Invalid literal value for bool ('" + token + "').");
        const bool value = token == "true";
        return qvar_SetValueEx(hTarget, qVarID_bool, &value) ||
               qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
    }
    case qVarID_char:
    {
        char value = 0;
        if (token != "NULL")
        {
            // The message speaks of a variable because a bare word gets here only after CompileArg
            // has looked for a variable of that name.
            if (token[0] != '\'')
                return LineError(block, line, "Variable '" + token + "' not found.");
            // Two quotes and at least one character make three. Without the size test a lone quote
            // would pass as its own closing quote.
            if (token.size() < 3 || token.back() != '\'')
                return LineError(block, line, "Cannot parse literal character.");
            const std::string inner = token.substr(1, token.size() - 2);
            // The token '\n' has four characters, which leaves two between the quotes and selects
            // an escape. The token '\' leaves one and gives the backslash itself.
            if (inner.size() == 2 && inner[0] == '\\')
            {
                switch (inner[1])
                {
                case '\'':
                case '\\':
                    value = inner[1];
                    break;
                case 'n':
                    value = '\n';
                    break;
                case 'r':
                    value = '\r';
                    break;
                case 't':
                    value = '\t';
                    break;
                default:
                    return LineError(block, line, "Unrecognised escape sequence in literal character '" + token + "'.");
                }
            }
            else if (inner.size() == 1)
                value = inner[0];
            else
                return LineError(block, line, "Invalid literal character '" + token + "'.");
        }
        return qvar_SetValueEx(hTarget, qVarID_char, &value) ||
               qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
    }
    case qVarID_byte:
    case qVarID_short:
    case qVarID_int:
    case qVarID_int64:
    case qVarID_float:
    case qVarID_double:
    case qVarID_mapid:
    case qVarID_sbyte:
    case qVarID_ushort:
    case qVarID_uint:
        // The text goes to the host as it stands, so the host decides what counts as a number
        // here; the digit rules of CompileArgVariantLiteral do not apply.
        return qvar_SetValueText(hTarget, token.c_str()) ||
               qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
    case qVarID_string:
    {
        // Only the bare word gives empty text; "NULL" in quotes goes on as an ordinary string.
        if (token == "NULL")
            return qstr_SetText(hTarget, "") || qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
        if (token[0] != '"')
            return LineError(block, line, "Variable '" + token + "' not found.");
        // A lone quote is both the first and the last character, so the length has to be tested as
        // well.
        if (token.size() < 2 || token.back() != '"')
            return LineError(block, line, "Cannot parse literal string.");
        if (!EscapeString(token.substr(1, token.size() - 2).c_str(), hTarget))
            return LineError(block, line, "Cannot escape literal string.");
        return true;
    }
    case qVarID_voidptr:
    {
        // Null is the only pointer a script can write as a literal; any other value has to come
        // from a variable or a call.
        if (token != "NULL")
            return LineError(block, line, "Invalid literal value for voidptr (\"" + token + "\").");
        void* value = nullptr;
        return qvar_SetValueEx(hTarget, qVarID_voidptr, &value) ||
               qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
    }
    case qVarID_varid:
    {
        const int32_t id = qtype_GetID(token.c_str());
        // Id 0 means that there is no such type, the same test that CompileStatement uses to
        // recognise a declaration.
        if (id == 0)
            return LineError(block, line, "Unrecognised variable type '" + token + "'.");
        return qvar_SetValueEx(hTarget, qVarID_varid, &id) ||
               qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
    }
    case qVarID_hvar:
    {
        // A handle to a variable is written as & and its name, which CompileArg turns into a
        // literal before it gets here, so NULL is the one word left.
        if (token != "NULL")
            return LineError(block, line, "Invalid literal value for hvar (\"" + token + "\").");
        qelVar value = nullptr;
        return qvar_SetValueEx(hTarget, qVarID_hvar, &value) ||
               qelReportFailure("QelScript::CompileArgLiteral", "cannot set var value");
    }
    default:
        // Parameters of the types not listed above, such as varref, take a variable or a nested
        // call but no literal.
        return LineError(block, line,
                         "Argument '" + token + "' is unknown symbol or unsupported literal type " + TypeName(type) +
                             " (code " + std::to_string(type) + ").");
    }
}

bool CompileArgVariantLiteral(CqCodeBlock& block, int line, const std::string& token, qelVar hVariant)
{
    if (token.empty())
        return qelReportFailure("QelScript::CompileArgVariantLiteral", "null argument string");
    // A variant parameter names no type, so the form of the token decides: 5 becomes int64, 2.5
    // double, 2.5f float, 0x10 uint, a quoted text string. The name of a type is tried last and
    // becomes a varid.
    int32_t type = qVarID_none;
    const char first = token[0];
    if (EqualNoCase(token, "true") || EqualNoCase(token, "false"))
        type = qVarID_bool;
    else if (EqualNoCase(token, "NULL"))
        type = qVarID_hvar;
    else if (first == '"')
        type = qVarID_string;
    else if (first == '\'')
        type = qVarID_char;
    else if (IsDigit(first) || first == '+' || first == '-' || first == '.')
    {
        // Settled before the loop because it changes which characters are legal. The prefix must
        // come first in the token, so -0x10 is no hex number and fails at the x.
        const bool hex = token.size() >= 2 && token[0] == '0' && token[1] == 'x';
        bool dot = false;
        bool floatSuffix = false;
        // Each character is judged by its place: a sign only at the front, one dot, an f only at
        // the end. 1.2.3 fails at its second dot because dot is already set.
        for (size_t i = 0; i < token.size(); ++i)
        {
            const char c = token[i];
            bool good = IsDigit(c);
            if ((c == '+' || c == '-') && i == 0)
                good = true;
            else if (c == '.' && !dot && !hex)
                good = dot = true;
            else if (c == 'x' && hex && i == 1)
                good = true;
            else if (c == 'f' && !hex && i + 1 == token.size())
                good = floatSuffix = true;
            if (!good)
                return LineError(block, line, "Invalid literal number ('" + token + "').");
        }
        type = hex ? qVarID_uint : dot ? (floatSuffix ? qVarID_float : qVarID_double) : qVarID_int64;
    }
    else if (qtype_GetID(token.c_str()) != 0)
        type = qVarID_varid;
    else
        return LineError(block, line, "Unrecognised literal argument type ('" + token + "').");

    // The data of a variant is the handle of the variable it holds. The type and the value below
    // are written to that inner variable.
    qelVar inner = static_cast<qelVar>(qvar_GetDataPtr(hVariant));
    if (!inner)
        return qelReportFailure("QelScript::CompileArgVariantLiteral", "cannot get variant data var");
    // The type must be set before the value, since CompileArgLiteral looks at the target's type to
    // choose how to parse.
    if (qvar_GetTypeID(inner) != type && !qvar_ReInit(inner, type))
        return qelReportFailure("QelScript::CompileArgVariantLiteral",
                                "Cannot re-intitalise variant as type " + TypeName(type) + "/" +
                                    std::to_string(type) + " in CompileArgVariantLiteral ('" + token + "')");
    // A hex literal is given to the host's text conversion as a number.
    if (type == qVarID_uint && token.size() > 2 && token[0] == '0' && token[1] == 'x')
    {
        // strtoull sets errno on overflow and never clears it, so an old error would otherwise be
        // taken for one of this number. The value is parsed wider than 32 bits so that 0x100000000
        // is refused and not cut down to 0.
        errno = 0;
        const unsigned long long parsed = std::strtoull(token.c_str() + 2, nullptr, 16);
        const uint32_t value = static_cast<uint32_t>(parsed);
        if (errno != 0 || parsed > 0xFFFFFFFFull)
            return LineError(block, line, "Invalid literal number ('" + token + "').");
        return qvar_SetValueEx(inner, qVarID_uint, &value) ||
               qelReportFailure("QelScript::CompileArgVariantLiteral",
                                "Cannot get literal value from recursion to CompileArgLiteral");
    }
    // A float literal loses its suffix for the host's text conversion.
    const std::string text = type == qVarID_float && token.back() == 'f' ? token.substr(0, token.size() - 1) : token;
    return CompileArgLiteral(block, line, text, inner) ||
           LogFail("QelScript::CompileArgVariantLiteral error:\r\n - Cannot get literal value from recursion to "
                   "CompileArgLiteral");
}

// Builds one chain block with a child for each clause. A clause holds a plain block for its body,
// in which declarations are allowed, and for 'if' and 'elseif' the condition as its argument. The
// answer counts the lines from the 'if' to the 'endif', both included.
int CompileIf(CqCodeBlock& block, int line)
{
    CqScript* pScript = block.Script();
    if (!pScript)
        return qelReportFailure("QelScript::CompileIf", "cannot get script handle"), 0;
    // The line of the clause being compiled, and its tokens.
    std::string text = pScript->GetLine(line);
    // These are views into text, so text has to live outside the loop: an 'elseif' condition is
    // read from tokens[1] at the start of the next pass.
    std::vector<std::string_view> tokens;
    if (!Tokens(block, line, text, tokens, "QelScript::CompileIf"))
        return 0;
    if (tokens.size() != 2)
        return LineError(block, line, "'if' does not take " + std::to_string(tokens.size() - 1) + " arguments."), 0;
    CqCodeBlock chain;
    if (!block.NewChild(chain, QS_OP_IFCHAIN, line, nullptr))
        return qelReportFailure("QelScript::CompileIf", "cannot create outer code block"), 0;
    // hadElse is never reset within a chain; that is how both a second 'else' and an 'elseif'
    // after an 'else' are found. The other variables describe the clause of the next pass and
    // start with the 'if' itself.
    bool hadElse = false;
    int clauseLine = line;
    const char* clauseName = "if";
    int32_t clauseOp = QS_OP_IF;
    for (;;)
    {
        CqCodeBlock clause;
        CqCodeBlock inner;
        if (!chain.NewChild(clause, clauseOp, clauseLine, nullptr))
            return qelReportFailure("QelScript::CompileIf", clauseOp == QS_OP_IF       ? "cannot create if code block"
                                                            : clauseOp == QS_OP_ELSEIF ? "cannot create elseif code block"
                                                                                       : "cannot create else code block"), 0;
        // The body is created before the condition, so it is child 0 of the clause. A condition
        // such as <iseq a b> adds its call as child 1; in the other order the body's index would
        // depend on the form of the condition.
        if (!clause.NewChild(inner, QS_OP_BLOCK, clauseLine + 1, nullptr))
            return qelReportFailure("QelScript::CompileIf", "cannot create if inner code block"), 0;
        // The op code must be tested first, because an 'else' line has a single token and
        // tokens[1] does not exist. The condition belongs to clause and not to inner, so names are
        // looked up from outside the body.
        if (clauseOp != QS_OP_ELSE && !CompileArg(clause, clauseLine, tokens[1], qVarID_bool))
            return LogFail(clauseOp == QS_OP_IF ? "QelScript::CompileIf error:\r\n - cannot compile 'if' argument"
                                                : "QelScript::CompileIf error:\r\n - cannot compile 'elseif' argument"),
                   0;
        std::string stopWord;
        const int stop = CompileIfBody(inner, clauseLine + 1, clauseName, clauseLine, stopWord);
        if (stop < 0)
            return 0;
        if (stopWord == "endif")
            return stop - line + 1;
        // The old tokens point into text, so they are dropped before text is replaced.
        tokens.clear();
        text = pScript->GetLine(stop);
        if (!Tokens(block, stop, text, tokens, "QelScript::CompileIf"))
            return 0;
        if (stopWord == "elseif")
        {
            if (hadElse)
                return LineError(block, stop, "'elseif' cannot follow 'else' in if/else chain."), 0;
            if (tokens.size() != 2)
                return LineError(block, stop,
                                 "'elseif' does not take " + std::to_string(tokens.size() - 1) + " arguments."),
                       0;
            clauseOp = QS_OP_ELSEIF;
            clauseName = "elseif";
        }
        else
        {
            if (hadElse)
                return LineError(block, stop, "'else' cannot follow another 'else' in if/else chain."), 0;
            if (tokens.size() != 1)
                return LineError(block, stop,
                                 "'else' does not take " + std::to_string(tokens.size() - 1) + " arguments."),
                       0;
            clauseOp = QS_OP_ELSE;
            clauseName = "else";
            hadElse = true;
        }
        // The line that stopped this body opens the next clause, whose body starts one line below
        // it.
        clauseLine = stop;
    }
}

int CompileDo(CqCodeBlock& block, int line)
{
    CqScript* pScript = block.Script();
    if (!pScript)
        return qelReportFailure("QelScript::CompileDo", "cannot get script handle"), 0;
    // The table starts empty and a script that gets here has at least one line, so the sizes
    // differ on the first 'do' and agree for the later ones. The pairs depend only on the lines,
    // which must not change during the compilation.
    if (pScript->WhileOfDo.size() != static_cast<size_t>(pScript->nLines()))
        pScript->WhileOfDo = MatchDoWhile(*pScript);
    // The range test guards the index; a line outside the script is reported like a 'do' without a
    // 'while'.
    const int whileLine = line >= 0 && line < pScript->nLines() ? pScript->WhileOfDo[static_cast<size_t>(line)] : -1;
    if (whileLine < 0)
        return LineError(block, line, "Cannot find matching 'while' for 'do' statement."), 0;
    CqCodeBlock loop;
    if (!block.NewChild(loop, QS_OP_DOWHILE, line, nullptr))
        return qelReportFailure("QelScript::CompileDo", "cannot create do/while code block"), 0;
    CqCodeBlock inner;
    // As in CompileIf, the body comes first and is child 0 of the loop, even when the condition
    // adds a call of its own.
    if (!loop.NewChild(inner, QS_OP_BLOCK, line + 1, nullptr))
        return qelReportFailure("QelScript::CompileDo", "cannot create inner block for do/while loop"), 0;
    // A nested loop is consumed together with its 'while'. An 'if' still open at whileLine fails
    // there, because CompileLine refuses a bare 'while', so current cannot step over the end of
    // this loop.
    for (int current = line + 1; current < whileLine;)
    {
        const int consumed = CompileLine(inner, current);
        if (consumed < 1)
            return LogFail("QelScript::CompileDo error:\r\n - call to CompileLine failed"), 0;
        current += consumed;
    }
    const std::string whileText = pScript->GetLine(whileLine);
    std::vector<std::string_view> tokens;
    if (!Tokens(block, whileLine, whileText, tokens, "QelScript::CompileDo"))
        return 0;
    if (tokens.size() != 2)
        return LineError(block, whileLine, "'while' does not take " + std::to_string(tokens.size() - 1) + " arguments."),
               0;
    // The condition is an argument of loop, not of inner, so a variable declared in the body is
    // unknown to it; one that the 'while' tests has to be declared before the 'do'.
    if (!CompileArg(loop, whileLine, tokens[1], qVarID_bool))
        return LogFail("QelScript::CompileDo error:\r\n - cannot compile 'while' argument"), 0;
    return whileLine - line + 1;
}
} // namespace QelScript
