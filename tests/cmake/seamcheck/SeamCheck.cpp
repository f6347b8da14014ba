// The seam check: the calculations take their project from their caller, and
// product code has no test doors. It reads the sources as C++ tokens (not
// lines), so a name split over two lines, an alias or a macro does not hide
// what it names.
//
//   m4tr_seamcheck <source folder>
//
// Exit status 0 when the seams hold, 1 when anything below is found (one
// line per finding, "<file>:<line>: <what> (<name>)"), 2 when the folder or
// an allow file cannot be read.
//
// Product code is every C or C++ source and header outside tests/, bench/,
// fuzz/, scripts/, cmake/, build folders and hidden ones. It fails the check
// when
// - a file under calc/ (at any depth) looks up the open project itself: it
//   names GetMapGroup, MapGroupOrNull, the host-function frame CHostFnFrame,
//   the call-list engine's orvel::Group (qualified, through a using
//   declaration, an opened namespace or a namespace alias), the settings
//   variable that holds the project ("Map group", VarID_MapGroup), or a
//   function of project/ that hands the open project out after looking it
//   up. The frame (calc/CalcWrapper.*, calc/CalcCallProject.h) is the one
//   place that finds it for a call by name; CalcCallProject and
//   CalcBuiltinProject may be called only from the files that
//   allowed-lookups.txt names;
// - it declares or calls a test door by its name (ending ForTest, ForTests,
//   ForTesting, TestHook or TestHooks, or _for_tests and the like), or keeps
//   a hook (a variable or field named ...Hook or ...Hooks, whatever its
//   type);
// - it builds differently for tests (#if/#ifdef of a name with "TEST" in it,
//   a GoogleTest header or FRIEND_TEST), befriends a test class (a name
//   ending Test, Tests, Tester or Fixture, or a class only the tests define),
//   or reads an environment variable that allowed-environment.txt does not
//   name (getenv with a variable name outside platform/, or a literal name
//   given to a function with "env" in its name; any all-capitals text with
//   TEST in it counts as such a switch);
// - a door by behaviour: a function that writes process-wide state (a
//   variable at namespace scope, a static member or local, or what an
//   accessor of one hands out) and that only tests, benchmarks or fuzz
//   targets call (an installer, which stores an object or function it is
//   given, counts as such when the product calls it only from its own
//   file), or a process-wide variable that only they write, unless
//   allowed-setters.txt names it with a reason. A line there that names no
//   such function any more fails too, so that the list stays true.
// The allow files live in tests/cmake/seamcheck/ of the folder checked, one
// entry a line: the name (lookups: the file, then the name) and the reason.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Turns the sources into tokens and cross-checks them by name, without types or a real parser. The
// checker first reads the allow files, then lexes the tree and parses each file into shared tables
// of functions, variables, friends and classes. The checks run after that, since a door in one
// file is recognised by who uses its name in the others. They add findings to one list and mark
// the allow entries they needed, so that entries without a purpose can be reported too. Two arrays
// beside the tokens tell a declared name from a use and give the function that holds a token.
enum class Kind
{
    Ident,
    Number,
    String,
    Char,
    Punct
};

// A literal keeps its content without quotes, so the string "{" has the same text as an opening
// brace. Test the kind before trusting the text.
struct Token
{
    Kind kind = Kind::Punct;
    std::string text; // a literal's content without quotes and prefix
    int line = 0;
};

// One preprocessor line; toks[0] is the directive's name.
struct Directive
{
    int line = 0;
    // Empty for a lone '#', so check the size before reading toks[0].
    std::vector<Token> toks;
};

bool IsIdentStart(char c)
{
    // The character functions of the C library are undefined for negative values, and a plain char
    // of a UTF-8 byte may be negative.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The tokens of a file without comments; preprocessor lines go apart.
void Lex(const std::string& s, std::vector<Token>& code, std::vector<Directive>& directives)
{
    // The first match wins, so longer operators must stand before their beginnings: "<<=" before
    // "<<". ">>" is left out on purpose of matching template brackets: in `vector<vector<int>>`
    // the two '>' arrive as separate tokens that MatchAngle can count.
    static const char* const kPuncts[] = {"<<=", ">>=", "...", "->*", "::", "->", "++", "--", "==", "!=", "<=",
                                          ">=",  "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=",
                                          "<<",  "##",  ".*"};
    size_t i = 0;
    const size_t n = s.size();
    int line = 1;
    // True until the first token of a line, because '#' opens a directive only there. Blanks and
    // comments leave it as it is, so an indented directive is still recognised.
    bool lineStart = true;
    bool inDirective = false;
    // Sends a token to the open directive or to the code. A directive must have been added before
    // inDirective is set, since back() is used here.
    auto emit = [&](Kind kind, std::string text, int at) {
        Token t{kind, std::move(text), at};
        if (inDirective)
            directives.back().toks.push_back(std::move(t));
        else
            code.push_back(std::move(t));
    };
    while (i < n)
    {
        const char c = s[i];
        // A line joined to the next by a backslash. It is skipped ahead of the newline branch, so
        // a macro over several lines remains one directive and a split name can go on. The length
        // is 2, or 3 with a carriage return.
        if (c == '\\' && i + 1 < n && (s[i + 1] == '\n' || (s[i + 1] == '\r' && i + 2 < n && s[i + 2] == '\n')))
        {
            i += s[i + 1] == '\n' ? 2 : 3;
            ++line;
            continue;
        }
        if (c == '\n')
        {
            ++line;
            ++i;
            lineStart = true;
            inDirective = false;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '/')
        {
            // Stops at the newline without taking it, so that the branch above counts the line and
            // ends the directive.
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*')
        {
            // Counts the newlines inside the comment, which do not end a directive. For an
            // unclosed comment i passes the end, and the main loop stops.
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/'))
                line += s[i++] == '\n';
            i += 2;
            continue;
        }
        if (c == '#' && lineStart)
        {
            inDirective = true;
            lineStart = false;
            directives.push_back(Directive{line, {}});
            ++i;
            continue;
        }
        lineStart = false;
        // The starting line is kept, because a raw string raises `line` before its token is
        // emitted.
        const int at = line;
        if (IsIdentStart(c))
        {
            size_t j = i;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            std::string word = s.substr(i, j - i);
            // Raw and prefixed literals.
            if (j < n && s[j] == '"' && (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR"))
            {
                // The text between the quote and '(' is the delimiter that must come back at the
                // end: R"x(a)x" is closed by )x" and gives the content a. A lone quote inside
                // therefore does not end it.
                const size_t open = s.find('(', j);
                if (open == std::string::npos)
                    break;
                const std::string end = ")" + s.substr(j + 1, open - j - 1) + "\"";
                const size_t close = s.find(end, open);
                const size_t stop = close == std::string::npos ? n : close;
                const std::string body = s.substr(open + 1, stop - open - 1);
                // Raw strings may span lines. Without this count the findings below one would name
                // lines that are too low.
                line += static_cast<int>(std::count(body.begin(), body.end(), '\n'));
                emit(Kind::String, body, at);
                // A raw string that is not closed takes the rest of the file.
                i = close == std::string::npos ? n : close + end.size();
                continue;
            }
            if (j < n && (s[j] == '"' || s[j] == '\'') && (word == "u8" || word == "u" || word == "U" || word == "L"))
            {
                // Drops the prefix and reads the literal in the next round, so L"abc" and "abc"
                // give the same text.
                i = j;
                continue; // the literal follows
            }
            emit(Kind::Ident, std::move(word), at);
            i = j;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1]))))
        {
            size_t j = i;
            while (j < n)
            {
                const char d = s[j];
                // A sign belongs to the number after an exponent letter, so 1e-5 is one token and
                // not a subtraction.
                if ((d == '+' || d == '-') && j > i && std::strchr("eEpP", s[j - 1]) != nullptr)
                    ++j;
                else if (IsIdentChar(d) || d == '.' || (d == '\'' && j + 1 < n && IsIdentChar(s[j + 1])))
                    ++j;
                else
                    break;
            }
            emit(Kind::Number, s.substr(i, j - i), at);
            i = j;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            // A literal ends at its quote or at the end of the line, so a stray apostrophe spoils
            // one line at most.
            size_t j = i + 1;
            std::string body;
            while (j < n && s[j] != c && s[j] != '\n')
            {
                // Takes a backslash together with the character behind it, so an escaped quote
                // does not end the literal. Both stay in the text.
                if (s[j] == '\\' && j + 1 < n)
                    body += s[j++];
                body += s[j++];
            }
            emit(c == '"' ? Kind::String : Kind::Char, body, at);
            i = j < n && s[j] == c ? j + 1 : j;
            continue;
        }
        // A character that begins none of the longer operators becomes a token of its own.
        std::string punct(1, c);
        for (const char* p : kPuncts)
            if (s.compare(i, std::strlen(p), p) == 0)
            {
                punct = p;
                break;
            }
        emit(Kind::Punct, punct, at);
        i += punct.size();
    }
}

struct Function
{
    std::string name;
    std::string qualifier; // the class or namespace written before the name
    size_t file = 0;
    // Indexes into the file's tokens, not positions in its text.
    size_t open = 0; // the body's braces
    size_t close = 0;
    int line = 0;
    bool member = false;     // defined in a class
    bool handsOut = false;   // its result or an out-parameter is the project (CMapGroup)
    bool returnsRef = false; // its result is a reference or pointer
    std::string ns;          // the innermost named namespace it is defined in
    // Filled while the body is parsed, after the entry itself has been added to the table.
    std::vector<std::string> statics;
    // Holds the parameters that pass an object or a function. Plain values are left out, because
    // storing a number does not make a function an installer.
    std::vector<std::string> params;
};

struct Variable
{
    std::string name;
    size_t file = 0;
    int line = 0;
    // Constants and thread-local variables do not count: the first cannot be written and the
    // second are not shared.
    bool processWide = false; // namespace scope, static member or static local
    bool callable = false;
    bool initialised = false;
    // Declared in a header, so code of other files can write it as well.
    bool header = false;
};

struct File
{
    std::string path;
    bool product = false;
    bool header = false;
    std::vector<Token> code;
    std::vector<Directive> directives;
    // Runs parallel to `code`, as does fnOf. Both must be sized before the parse writes to them. A
    // marked name is a declaration and is not counted as a use.
    std::vector<char> declarator; // code[i] is the name a declaration declares
    std::vector<int> fnOf;        // the function whose body holds code[i]; -1 for none
};

struct Friend
{
    size_t file;
    int line;
    std::string name;
};

const std::set<std::string> kHeaderEndings = {".h", ".hh", ".hpp", ".hxx", ".h++", ".ipp", ".inl", ".tcc", ".tpp", ".txx", ".inc"};
const std::set<std::string> kSourceEndings = {".c", ".cc", ".cpp", ".cxx", ".c++", ".cppm", ".ixx"};
// The test folders are in this set and in the next. Those in both are read for what they use but
// are not product code, while scripts and cmake are not read.
const std::set<std::string> kSkippedTops = {"tests", "bench", "fuzz", "scripts", "cmake"};
const std::set<std::string> kTestTops = {"tests", "bench", "fuzz"};

bool EndsWith(std::string_view s, std::string_view end)
{
    // The length comes first, since the subtraction would wrap around for a text shorter than its
    // ending.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool StartsWith(std::string_view s, std::string_view start)
{
    return s.substr(0, start.size()) == start;
}
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name that says it is there for tests.
bool IsDoorName(const std::string& name)
{
    // Compared with their capitals, so FlushForTest matches and an ordinary word such as
    // Comfortest does not. The underscore endings further down are compared in lower case and thus
    // cover FLUSH_FOR_TESTS too.
    static const char* const kCamel[] = {"ForTest", "ForTests", "ForTesting", "TestHook", "TestHooks"};
    for (const char* end : kCamel)
        if (EndsWith(name, end))
            return true;
    const std::string low = Lower(name);
    static const char* const kSnake[] = {"_for_test", "_for_tests", "_for_testing", "_test_hook", "_test_hooks",
                                         "_for_unit_tests", "_for_unittests"};
    for (const char* end : kSnake)
        if (EndsWith(low, end))
            return true;
    return false;
}
bool IsHookName(const std::string& name)
{
    // Looks at the end of the name: LoadHook and LOAD_HOOK match, HookCount does not. Callers also
    // ask for a callable type before they report it.
    return EndsWith(name, "Hook") || EndsWith(name, "Hooks") || EndsWith(Lower(name), "_hook") ||
           EndsWith(Lower(name), "_hooks") || name == "hook" || name == "hooks";
}
bool IsTestClassName(const std::string& name)
{
    // The capital or the underscore keeps out words that merely end in these letters, such as
    // Latest.
    return EndsWith(name, "Test") || EndsWith(name, "Tests") || EndsWith(name, "Tester") ||
           EndsWith(name, "Fixture") || EndsWith(name, "_test") || EndsWith(name, "_tests");
}
bool HasTestWord(const std::string& name)
{
    return Lower(name).find("test") != std::string::npos;
}
// All capitals, digits and underscores with TEST in it: how an environment
// switch for tests is spelled.
bool IsTestSwitchText(const std::string& text)
{
    // Five characters is TEST and at least one more, so the bare word TEST is not taken for a
    // switch.
    if (text.size() < 5 || text.find("TEST") == std::string::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
    });
}

bool IsAssignOp(const std::string& t)
{
    // Comparisons such as == are tokens of their own and therefore not found here.
    static const std::set<std::string> ops = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    return ops.count(t) != 0;
}

// Methods that change the object they are called on.
bool IsMutatingMethod(const std::string& m)
{
    // Methods of the standard containers, smart pointers and atomics, compared as whole names.
    static const std::set<std::string> std_ = {
        "store",  "exchange",  "fetch_add",        "fetch_sub",   "fetch_or",    "fetch_and",  "fetch_xor",
        "compare_exchange_weak", "compare_exchange_strong", "reset", "clear", "push_back", "push_front",
        "pop_back", "pop_front", "emplace", "emplace_back", "emplace_front", "emplace_hint", "insert",
        "insert_or_assign", "try_emplace", "erase", "swap", "assign", "resize", "append", "merge", "splice",
        "release", "notify_one", "notify_all"};
    if (std_.count(m) != 0)
        return true;
    static const char* const kVerbs[] = {"Set",    "Add",   "Remove", "Delete", "Install", "Register", "Unregister",
                                         "Reset",  "Clear", "Insert", "Push",   "Erase",   "Append",   "Replace",
                                         "Store",  "Put",   "Free",   "Create", "Load",    "Forget",   "Release"};
    // A verb counts when the name ends there or goes on with a capital or an underscore: SetValue
    // and Set_value match, while Settings and Address do not.
    for (const char* v : kVerbs)
        if (StartsWith(m, v) && (m.size() == std::strlen(v) || std::isupper(static_cast<unsigned char>(m[std::strlen(v)])) ||
                                 m[std::strlen(v)] == '_'))
            return true;
    return false;
}

class Checker
{
  public:
    explicit Checker(fs::path root) : m_Root(std::move(root)) {}

    int Run()
    {
        if (!fs::is_directory(m_Root))
        {
            std::cerr << "seam check: no source folder '" << m_Root.string() << "'\n";
            return 2;
        }
        // Status 2 means that the check could not run, which a caller can tell from status 1 for
        // findings.
        if (!ReadAllowFiles())
            return 2;
        ReadTree();
        // The whole tree is parsed before the first check, because the checks follow names from
        // file to file.
        for (size_t f = 0; f < m_Files.size(); ++f)
            Parse(f);
        CheckNames();
        CheckDirectives();
        CheckProjectLookups();
        CheckEnvironment();
        CheckFriends();
        // The two calls from here on must stay last and in this order. CheckVariables ends by
        // reporting the setter and environment entries nobody used, and CheckEnvironment,
        // CheckWriters and its own loop are what marks them as used.
        CheckWriters();
        CheckVariables();
        if (m_Findings.empty())
        {
            std::cout << "seams hold (" << m_ProductFiles << " product files)\n";
            return 0;
        }
        std::sort(m_Findings.begin(), m_Findings.end());
        m_Findings.erase(std::unique(m_Findings.begin(), m_Findings.end()), m_Findings.end());
        std::cout << "seam check failed:\n";
        for (const std::string& f : m_Findings)
            std::cout << "  " << f << "\n";
        return 1;
    }

  private:
    struct Allowed
    {
        std::string reason;
        int line = 0;
        // Set by the check that needed the entry. One that stays false is reported as a line to
        // remove.
        bool used = false;
    };

    // --- Reading ---------------------------------------------------------

    // name -> reason; false when a file exists but cannot be read.
    bool ReadAllowFile(const std::string& name, int keyWords, std::map<std::string, Allowed>& out)
    {
        const fs::path file = m_Root / "tests" / "cmake" / "seamcheck" / name;
        // A folder without this allow file simply allows nothing, which is not an error.
        if (!fs::exists(file))
            return true;
        std::ifstream in(file);
        if (!in)
        {
            std::cerr << "seam check: cannot read " << file.string() << "\n";
            return false;
        }
        std::string text;
        int number = 0;
        while (std::getline(in, text))
        {
            ++number;
            // A '#' makes the line a comment when nothing but blanks stands before it. Further on
            // it is part of the entry.
            const size_t hash = text.find('#');
            if (hash != std::string::npos && text.find_first_not_of(" \t") == hash)
                continue;
            std::istringstream words(text);
            std::string key, word;
            // Joins the key's words with one blank however they were spaced, so a look-up entry
            // becomes "calc/x.cpp CalcCallProject", the form CheckProjectLookups builds.
            for (int k = 0; k < keyWords && words >> word; ++k)
                key += (k ? " " : "") + word;
            if (key.empty())
                continue;
            std::string reason;
            std::getline(words, reason);
            // Strips blanks, dashes and colons between key and reason. If nothing else is there,
            // the search gives npos, and the minimum turns that into erasing the whole text.
            reason.erase(0, std::min(reason.find_first_not_of(" \t-:"), reason.size()));
            const std::string where = "tests/cmake/seamcheck/" + name + ":" + std::to_string(number);
            // A reason is a sentence, not a word.
            if (std::count(reason.begin(), reason.end(), ' ') < 2)
                Find(where + ": allowed without its reason (" + key + ")");
            // The entry is kept even when its reason was too short, so the line gives one finding
            // and not a second one for the door it allows. A repeated key replaces the earlier
            // entry.
            out[key] = Allowed{reason, number, false};
        }
        return true;
    }

    bool ReadAllowFiles()
    {
        // Stops at the first file that cannot be read. The numbers are the words in a key: a
        // look-up is allowed for a file and a name together.
        return ReadAllowFile("allowed-setters.txt", 1, m_AllowedSetters) &&
               ReadAllowFile("allowed-lookups.txt", 2, m_AllowedLookups) &&
               ReadAllowFile("allowed-environment.txt", 1, m_AllowedEnvironment);
    }

    void ReadTree()
    {
        std::vector<fs::path> found;
        for (const fs::directory_entry& top : fs::directory_iterator(m_Root))
        {
            const std::string name = top.path().filename().string();
            // Sources are looked for inside the top folders. Files lying directly in the root are
            // passed over.
            if (!top.is_directory() || StartsWith(name, ".") || StartsWith(name, "build"))
                continue;
            if (kSkippedTops.count(name) != 0 && kTestTops.count(name) == 0)
                continue;
            // With an error code, opening and advancing the iterator do not throw. An error ends
            // the walk of this top folder and keeps what was found.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(top.path(), fs::directory_options::skip_permission_denied, ec), end;
                 it != end; it.increment(ec))
            {
                if (ec)
                    break;
                const std::string leaf = it->path().filename().string();
                if (it->is_directory() && (StartsWith(leaf, ".") || StartsWith(leaf, "build")))
                {
                    // Skipping the entry alone would still descend into it.
                    it.disable_recursion_pending();
                    continue;
                }
                if (!it->is_regular_file())
                    continue;
                const std::string ext = Lower(it->path().extension().string());
                if (kHeaderEndings.count(ext) || kSourceEndings.count(ext))
                    found.push_back(it->path());
            }
        }
        // Directories list their entries in no fixed order. Sorting gives the files the same
        // indexes in each run, and also the same parse order, on which the known callable aliases
        // depend.
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found)
        {
            File file;
            // Relative and with forward slashes on every platform, so that tests such as the
            // prefix "calc/" work on Windows too.
            file.path = fs::relative(p, m_Root).generic_string();
            const std::string top = file.path.substr(0, file.path.find('/'));
            file.product = kTestTops.count(top) == 0;
            file.header = kHeaderEndings.count(Lower(p.extension().string())) != 0;
            // Binary mode passes carriage returns through unchanged; the lexer deals with them.
            std::ifstream in(p, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            Lex(text.str(), file.code, file.directives);
            m_ProductFiles += file.product;
            m_Files.push_back(std::move(file));
        }
    }

    // --- Parsing ---------------------------------------------------------

    enum class ScopeKind
    {
        Namespace,
        Class,
        Function,
        // Blocks within functions, enum lists and initializers. Their braces are followed to find
        // the end, but nothing inside is read as a declaration.
        Other
    };
    // What a namespace or class scope knows of the declaration it is in.
    struct Decl
    {
        size_t start = 0;
        size_t firstParen = 0;
        bool hasParen = false;
        size_t firstEq = 0;
        bool hasInit = false;
        // A ':' came after the parameter list, so a constructor's member initializers are being
        // read.
        bool ctorInit = false;
        int angles = 0;            // open template argument lists
        bool braced = false;       // an initializer in braces was seen
        size_t bodyOpen = 0;       // a class body's braces: declarators follow it
        // One past the closing brace, where the declarators of `struct {...} s;` begin.
        size_t bodyEnd = 0;
        bool afterBody = false;
        // Builds a new object, so the other members fall back to their defaults and nothing of the
        // last declaration is left.
        void Reset(size_t at) { *this = Decl{at}; }
    };
    struct Scope
    {
        explicit Scope(ScopeKind k, int f = -1) : kind(k), fn(f) {}
        ScopeKind kind;
        // Index of the function that holds this scope, or -1. Blocks inside a body take it over
        // from the scope around them.
        int fn = -1;
        std::string name; // a namespace's
        Decl decl;
        bool isEnum = false;
    };

    static bool Is(const std::vector<Token>& t, size_t i, const char* text)
    {
        // Out of range is simply false, so callers can look ahead freely. That also holds for i -
        // 1 at i = 0, which wraps to a huge index. Literals do not match, whatever they contain.
        return i < t.size() && t[i].kind != Kind::String && t[i].kind != Kind::Char && t[i].text == text;
    }

    // The index of the bracket that closes the one at i (or the end).
    static size_t Match(const std::vector<Token>& t, size_t i)
    {
        // One depth serves the three kinds of bracket, which is enough for balanced code. Start it
        // on an opening bracket; without a partner the last token is returned.
        int depth = 0;
        for (size_t j = i; j < t.size(); ++j)
        {
            if (t[j].kind != Kind::Punct)
                continue;
            const std::string& x = t[j].text;
            if (x == "(" || x == "[" || x == "{")
                ++depth;
            else if (x == ")" || x == "]" || x == "}")
                if (--depth == 0)
                    return j;
        }
        return t.size() - 1;
    }

    // The '>' that closes the '<' at i, counting nested ones outside brackets.
    static size_t MatchAngle(const std::vector<Token>& t, size_t i)
    {
        // Parentheses and square brackets are jumped over, so a '>' inside them does not close the
        // list. A ';' or '{' shows that the '<' was no template bracket, and the token before it
        // is returned.
        int depth = 0;
        for (size_t j = i; j < t.size(); ++j)
        {
            const std::string& x = t[j].text;
            if (t[j].kind != Kind::Punct)
                continue;
            if (x == "(" || x == "[")
            {
                j = Match(t, j);
                continue;
            }
            if (x == "<")
                ++depth;
            else if (x == ">" && --depth == 0)
                return j;
            else if (x == ";" || x == "{")
                return j - 1;
        }
        return t.size() - 1;
    }

    // Walks the tokens once with a stack of scopes. At namespace and class scope it gathers the
    // current declaration in Decl and decides at the ';' or '{' what it was. Inside functions it
    // follows the braces and picks out static locals, nothing more.
    void Parse(size_t f)
    {
        File& file = m_Files[f];
        std::vector<Token>& t = file.code;
        const size_t n = t.size();
        file.declarator.assign(n, 0);
        file.fnOf.assign(n, -1);
        // The file scope. It is not popped, not even by a surplus closing brace.
        std::vector<Scope> stack{Scope(ScopeKind::Namespace)};
        for (size_t i = 0; i < n; ++i)
        {
            // Pushing a scope can move the stack and leave this reference dangling, so the
            // branches that open or close a scope go on to the next token at once.
            Scope& sc = stack.back();
            file.fnOf[i] = sc.fn;
            if (sc.kind == ScopeKind::Namespace || sc.kind == ScopeKind::Class)
            {
                Decl& d = sc.decl;
                const Token& tok = t[i];
                if (tok.kind == Kind::Punct && (tok.text == "(" || tok.text == "["))
                {
                    const size_t close = Match(t, i);
                    // The parentheses of these words belong to the type: in `alignas(16) int x;`
                    // they must not make x look like a function.
                    const bool attribute = tok.text == "(" && i > 0 && t[i - 1].kind == Kind::Ident &&
                                           (t[i - 1].text == "alignas" || t[i - 1].text == "decltype" ||
                                            t[i - 1].text == "__attribute__" || t[i - 1].text == "__declspec");
                    // The first '(' outside template arguments and before an '=' is taken for the
                    // parameter list. Later ones, such as those of noexcept, leave it unchanged.
                    if (tok.text == "(" && !attribute && !d.hasParen && !d.hasInit && d.angles == 0)
                    {
                        d.hasParen = true;
                        d.firstParen = i;
                    }
                    // The bracket is jumped over as a whole, so its tokens are given their
                    // function here.
                    for (size_t j = i; j <= close && j < n; ++j)
                        file.fnOf[j] = sc.fn;
                    i = close;
                    continue;
                }
                // Drops the template list and starts the declaration behind it, so what follows is
                // judged like code that is not a template.
                if (tok.kind == Kind::Ident && tok.text == "template" && i == d.start && Is(t, i + 1, "<"))
                {
                    i = MatchAngle(t, i + 1);
                    d.Reset(i + 1);
                    continue;
                }
                // An access label has no ';' of its own. Restarting behind it keeps the word out
                // of the next member's declaration.
                if (tok.kind == Kind::Ident && i == d.start &&
                    (tok.text == "public" || tok.text == "private" || tok.text == "protected") && Is(t, i + 1, ":"))
                {
                    ++i;
                    d.Reset(i + 1);
                    continue;
                }
                if (tok.kind != Kind::Punct)
                    continue;
                // Template arguments: a '(' inside them is a type, not a
                // parameter list.
                if (tok.text == "<" && !d.hasInit && i > 0 && t[i - 1].kind == Kind::Ident &&
                    t[i - 1].text != "operator")
                {
                    ++d.angles;
                    continue;
                }
                if (tok.text == ">" && d.angles > 0)
                {
                    --d.angles;
                    continue;
                }
                if (tok.text == ";")
                {
                    FinishDeclaration(f, stack, i);
                    stack.back().decl.Reset(i + 1);
                    continue;
                }
                // The first '=' starts the initializer. In `T& operator=(const T&)` it is part of
                // the function's name, and among member initializers it starts nothing.
                if (tok.text == "=" && !d.hasInit && !d.ctorInit && !(i > 0 && Is(t, i - 1, "operator")))
                {
                    d.hasInit = true;
                    d.firstEq = i;
                    continue;
                }
                // A ':' after parameters leads to member initializers. That of a bit field or a
                // base class has no parameter list before it and is ignored here.
                if (tok.text == ":" && d.hasParen && !d.hasInit)
                {
                    d.ctorInit = true;
                    continue;
                }
                if (tok.text == "{")
                {
                    OpenBrace(f, stack, i);
                    continue;
                }
                if (tok.text == "}")
                {
                    CloseBrace(stack, i);
                    continue;
                }
                continue;
            }
            // Code: function bodies and initializers.
            if (t[i].kind == Kind::Punct && t[i].text == "{")
            {
                stack.push_back(Scope(ScopeKind::Other, sc.fn));
                continue;
            }
            if (t[i].kind == Kind::Punct && t[i].text == "}")
            {
                CloseBrace(stack, i);
                continue;
            }
            // Counts as a declaration when it begins a statement, that is after ';' or a brace.
            if (t[i].kind == Kind::Ident && t[i].text == "static" && sc.fn >= 0 && i > 0 &&
                (Is(t, i - 1, ";") || Is(t, i - 1, "{") || Is(t, i - 1, "}")))
                LocalStatic(f, sc.fn, i);
        }
    }

    // Decides what a '{' at namespace or class scope opens, trying a namespace, a linkage block, a
    // function, a class and last an initializer or enum list. Functions come before classes
    // because `struct A Make() {` has both a class word and parameters.
    void OpenBrace(size_t f, std::vector<Scope>& stack, size_t i)
    {
        File& file = m_Files[f];
        std::vector<Token>& t = file.code;
        Scope& sc = stack.back();
        Decl& d = sc.decl;
        size_t s = d.afterBody ? d.bodyEnd : d.start;
        while (s < i && (Is(t, s, "inline") || Is(t, s, "export")))
            ++s;
        if (Is(t, s, "namespace"))
        {
            Scope ns(ScopeKind::Namespace);
            // Keeps `a::b` as one text. An unnamed namespace gives an empty name, which
            // OpenFunction passes over.
            for (size_t j = s + 1; j < i; ++j)
                ns.name += t[j].text;
            stack.push_back(ns);
            stack.back().decl.Reset(i + 1);
            return;
        }
        // `extern "C" {` holds declarations like a namespace. The test on the position keeps out
        // `extern "C" void f() {`, which is a function.
        if (Is(t, s, "extern") && s + 1 < t.size() && t[s + 1].kind == Kind::String && s + 2 == i)
        {
            stack.push_back(Scope(ScopeKind::Namespace));
            stack.back().decl.Reset(i + 1);
            return;
        }
        bool classKey = false;
        bool isEnum = false;
        // `enum class` sets both flags. The conditions below ask for no enum, so it is not taken
        // for a class.
        for (size_t j = s; j < i; ++j)
        {
            if (t[j].kind != Kind::Ident)
                continue;
            if (t[j].text == "enum")
                isEnum = true;
            if (t[j].text == "class" || t[j].text == "struct" || t[j].text == "union")
                classKey = true;
        }
        // In `A() : n{1} {` the first brace follows a name and initializes a member, while the
        // second follows '}' and opens the body. A '>' before the brace stands for a base such as
        // B<int>{}.
        const bool initializer =
            d.hasInit || (d.ctorInit && i > 0 && (t[i - 1].kind == Kind::Ident || Is(t, i - 1, ">")));
        if (!initializer && !isEnum && (d.ctorInit || d.hasParen))
        {
            OpenFunction(f, stack, i);
            return;
        }
        if (!initializer && !isEnum && classKey)
        {
            // The class's name: the last identifier before ':' or '{' or '<'.
            std::string name;
            bool after = false;
            for (size_t j = s; j < i; ++j)
            {
                if (t[j].kind == Kind::Ident &&
                    (t[j].text == "class" || t[j].text == "struct" || t[j].text == "union"))
                {
                    after = true;
                    continue;
                }
                if (!after)
                    continue;
                // The name ends where the bases or template arguments begin: `class X final :
                // public Y` gives X.
                if (Is(t, j, ":") || Is(t, j, "<"))
                    break;
                if (t[j].kind == Kind::Ident && t[j].text != "final" && t[j].text != "alignas")
                    name = t[j].text;
            }
            if (!name.empty())
                (file.product ? m_ProductClasses : m_TestClasses).insert(name);
            // Has to be stored before the push below, which may move the stack and leave d
            // dangling.
            d.bodyOpen = i;
            stack.push_back(Scope(ScopeKind::Class));
            stack.back().decl.Reset(i + 1);
            return;
        }
        if (!isEnum)
            d.braced = true;
        // An initializer or an enum's list: code, and the declaration goes on.
        Scope inner(ScopeKind::Other, sc.fn);
        inner.isEnum = isEnum;
        stack.push_back(inner);
    }

    // Adds the function whose body opens at i to the table, reading its name, result and
    // parameters from the declaration gathered so far, and opens its scope.
    void OpenFunction(size_t f, std::vector<Scope>& stack, size_t i)
    {
        File& file = m_Files[f];
        std::vector<Token>& t = file.code;
        Decl& d = stack.back().decl;
        Function fn;
        fn.file = f;
        fn.open = i;
        fn.close = Match(t, i);
        fn.member = stack.back().kind == ScopeKind::Class;
        // The innermost named namespace wins, as the stack runs from the outside in. For `a::b`
        // the part after the last colon is kept, here b.
        for (const Scope& sc : stack)
            if (sc.kind == ScopeKind::Namespace && !sc.name.empty())
                fn.ns = sc.name.substr(sc.name.rfind(':') == std::string::npos ? 0 : sc.name.rfind(':') + 1);
        if (d.hasParen && d.firstParen > 0)
        {
            // The name is the token before the parameter list. For `operator()(int)` that token is
            // the word operator itself, and for `operator==(` the word stands one further back.
            size_t at = d.firstParen - 1;
            if (Is(t, at, "operator"))
                fn.name = "operator()";
            else if (at > 0 && Is(t, at - 1, "operator"))
                fn.name = "operator" + t[at].text;
            else if (t[at].kind == Kind::Ident)
            {
                fn.name = t[at].text;
                // Marks the name as declared, so that a definition is not counted as a use of its
                // own function.
                file.declarator[at] = 1;
                if (at > 0 && Is(t, at - 1, "~"))
                    fn.name = "~" + fn.name;
                else if (at > 1 && Is(t, at - 1, "::") && t[at - 2].kind == Kind::Ident)
                    fn.qualifier = t[at - 2].text;
            }
            fn.line = t[at].line;
            const size_t s = d.afterBody ? d.bodyEnd : d.start;
            // A reference or pointer in front of the name makes the function a candidate for an
            // accessor, which CheckWriters confirms from its return statements.
            for (size_t j = s; j < at; ++j)
                if (Is(t, j, "&") || Is(t, j, "*"))
                    fn.returnsRef = true;
            // Hands the project out: returns it, or fills a CMapGroup** / *&.
            for (size_t j = s; j < at; ++j)
                if (t[j].text == "CMapGroup" && t[j].kind == Kind::Ident)
                    fn.handsOut = true;
            const size_t close = Match(t, d.firstParen);
            fn.params = ParameterNames(t, d.firstParen, close);
            // Looks for `CMapGroup**` and `CMapGroup*&`, through which a function can give the
            // project to its caller. A plain `CMapGroup&` receives it and does not count.
            for (size_t j = d.firstParen; j + 2 <= close; ++j)
                if (t[j].text == "CMapGroup" && t[j].kind == Kind::Ident &&
                    ((Is(t, j + 1, "*") && Is(t, j + 2, "*")) || (Is(t, j + 1, "*") && Is(t, j + 2, "&"))))
                    fn.handsOut = true;
        }
        // Scopes and tokens refer to the function by index, because the table grows and moves its
        // entries.
        const int index = static_cast<int>(m_Functions.size());
        m_Functions.push_back(fn);
        Scope body(ScopeKind::Function, index);
        stack.push_back(body);
        file.fnOf[i] = index;
    }

    // The names of the parameters between the parentheses at open and close
    // that pass an object or a function (a pointer, a reference, a callable):
    // of each, the last identifier before its default (`int (*probe)(int)`
    // names probe).
    std::vector<std::string> ParameterNames(const std::vector<Token>& t, size_t open, size_t close) const
    {
        // For `(int n, Foo& f, int (*probe)(int) = nullptr)` the result is f and probe: n is
        // neither pointer, reference nor callable, and the default is ignored.
        std::vector<std::string> names;
        std::string name;
        bool defaulted = false;
        bool handle = false;
        // Runs up to and including the closing parenthesis, which finishes the last parameter as a
        // comma does the others.
        for (size_t j = open + 1; j <= close; ++j)
        {
            if (j == close || Is(t, j, ","))
            {
                if (!name.empty() && handle)
                    names.push_back(name);
                name.clear();
                defaulted = false;
                handle = false;
                continue;
            }
            if (Is(t, j, "="))
                defaulted = true;
            if (!defaulted && (Is(t, j, "*") || Is(t, j, "&") || Is(t, j, "&&") || t[j].text == "function" ||
                               m_CallableAliases.count(t[j].text)))
                handle = true;
            if (Is(t, j, "(") || Is(t, j, "[") || Is(t, j, "{") || Is(t, j, "<"))
            {
                // Jumps over nested brackets, so a comma in `std::map<int, Foo>&` does not split
                // the parameter.
                const size_t end = Is(t, j, "<") ? MatchAngle(t, j) : Match(t, j);
                if (!defaulted && Is(t, j, "(") && (Is(t, j + 1, "*") || Is(t, j + 1, "&")) &&
                    j + 2 < end && t[j + 2].kind == Kind::Ident && Is(t, j + 3, ")"))
                {
                    name = t[j + 2].text;
                    handle = true;
                }
                j = end;
                continue;
            }
            if (!defaulted && t[j].kind == Kind::Ident)
                name = t[j].text;
        }
        return names;
    }

    void CloseBrace(std::vector<Scope>& stack, size_t i)
    {
        if (stack.size() == 1)
            return; // unbalanced: stay at file scope
        // A copy, since pop_back destroys the scope that back() refers to.
        const Scope closed = stack.back();
        stack.pop_back();
        Scope& parent = stack.back();
        if (parent.kind != ScopeKind::Namespace && parent.kind != ScopeKind::Class)
            return;
        Decl& d = parent.decl;
        if (closed.kind == ScopeKind::Namespace || closed.kind == ScopeKind::Function)
        {
            // Namespaces and function bodies end without a ';', so the next declaration starts
            // right here.
            d.Reset(i + 1);
            return;
        }
        // A class body or an initializer: the declaration goes on to its ';'.
        if (closed.kind == ScopeKind::Class)
        {
            d.afterBody = true;
            d.bodyEnd = i + 1;
        }
    }

    // A declaration at namespace or class scope ends at its ';'.
    void FinishDeclaration(size_t f, std::vector<Scope>& stack, size_t end)
    {
        File& file = m_Files[f];
        std::vector<Token>& t = file.code;
        const Scope& sc = stack.back();
        const Decl& d = sc.decl;
        // The start with the class body still included, needed for leading words such as static.
        // The names are looked for from s on.
        const size_t whole = d.start;
        // After a class body only its declarators are left: `struct {...} s;`.
        const size_t s = d.afterBody ? d.bodyEnd : d.start;
        // Nothing is declared between the body and the ';', as in `class X {...};`, or the ';'
        // stands alone.
        if (s >= end)
            return;
        const std::string& first = t[whole].text;
        if (first == "using" || first == "typedef")
        {
            Alias(f, whole, end);
            return;
        }
        if (first == "namespace" || first == "static_assert" || first == "template")
            return;
        if (first == "friend")
        {
            Friendship(f, whole, end);
            return;
        }
        // Recognises `void (*g_Call)(int)`: a star, a name and a closing parenthesis right after
        // the first '('. It is a variable although it has parentheses.
        const bool fnPointer = d.hasParen && Is(t, d.firstParen + 1, "*") && d.firstParen + 3 < end &&
                               t[d.firstParen + 2].kind == Kind::Ident && Is(t, d.firstParen + 3, ")");
        // Function declarations: their name is a declarator, not a use.
        if (d.hasParen && !fnPointer && d.firstParen > s)
        {
            // `Foo x("a")` and `Foo x(3)` look like function declarations, but a literal cannot be
            // a parameter, so they are variables.
            const bool ctorArgs = t[d.firstParen + 1].kind == Kind::String || t[d.firstParen + 1].kind == Kind::Number;
            if (!ctorArgs)
            {
                if (t[d.firstParen - 1].kind == Kind::Ident)
                    file.declarator[d.firstParen - 1] = 1;
                return;
            }
        }
        // A variable or field: its name is the last identifier before its
        // initializer, size, bit width or ';'.
        size_t nameAt = 0;
        bool found = false;
        size_t initAt = end;
        if (fnPointer)
        {
            nameAt = d.firstParen + 2;
            found = true;
            initAt = d.hasInit ? d.firstEq : end;
        }
        else
            for (size_t j = s; j < end; ++j)
            {
                // Skips template arguments, so the names and commas inside `std::map<int, Foo> m`
                // are not taken for the variable's.
                if (Is(t, j, "<"))
                {
                    j = MatchAngle(t, j);
                    continue;
                }
                if (Is(t, j, "=") || Is(t, j, "{") || Is(t, j, "[") || Is(t, j, ":") || Is(t, j, "(") ||
                    Is(t, j, ","))
                {
                    initAt = j;
                    break;
                }
                if (t[j].kind == Kind::Ident)
                {
                    // Overwritten by each later identifier, so the last one stays: `static Foo
                    // bar` gives bar.
                    nameAt = j;
                    found = true;
                }
            }
        if (!found)
            return;
        const std::string& name = t[nameAt].text;
        // Words that can stand last in a declaration without naming anything.
        static const std::set<std::string> kNotNames = {"const", "volatile", "override", "final", "default",
                                                        "delete", "noexcept", "class", "struct", "union", "enum"};
        if (kNotNames.count(name) != 0)
            return;
        // What the type says: the tokens before the name, without a class
        // body.
        bool hasStatic = false, hasConst = false, hasConstexpr = false, hasPointer = false, isEnum = false,
             isThreadLocal = false, callable = fnPointer;
        for (size_t j = whole; j < nameAt; ++j)
        {
            // Jumps over the class body: in `struct { static int n; } s;` the static belongs to n
            // and says nothing about s. The position is tested again because the jump may land on
            // the name itself.
            if (d.afterBody && j == d.bodyOpen)
                j = d.bodyEnd;
            if (j >= nameAt)
                break;
            const std::string& x = t[j].text;
            if (t[j].kind != Kind::Ident && t[j].kind != Kind::Punct)
                continue;
            hasStatic |= x == "static";
            hasConst |= x == "const";
            hasConstexpr |= x == "constexpr";
            hasPointer |= x == "*" || x == "&";
            isEnum |= x == "enum";
            isThreadLocal |= x == "thread_local";
            if (x == "function" && j >= 2 && Is(t, j - 1, "::") && Is(t, j - 2, "std"))
                callable = true;
            if (m_CallableAliases.count(x) != 0)
                callable = true;
        }
        // `class X;`, `enum E : int;`
        if (isEnum || (nameAt == whole + 1 && (first == "class" || first == "struct" || first == "union")))
            return;
        file.declarator[nameAt] = 1;
        // Constant are `constexpr int n`, `T* const p` with const right before the name, and
        // `const int n` without a pointer. `const char* p` is not, since p itself can be pointed
        // elsewhere.
        const bool immutable = hasConstexpr || Is(t, nameAt - 1, "const") || (hasConst && !hasPointer);
        Variable v;
        v.name = name;
        v.file = f;
        v.line = t[nameAt].line;
        // At namespace scope a variable is shared by the process as it is, while a class member
        // has to be static for that.
        v.processWide = !isThreadLocal && !immutable && (sc.kind == ScopeKind::Namespace || hasStatic);
        v.callable = callable;
        v.initialised = SetsSomething(t, initAt, end);
        v.header = file.header;
        if (file.product && IsHookName(name) && callable && !immutable)
            Find(file.path, v.line, "test door", name + ", a hook");
        if (file.product)
            m_Variables.push_back(v);
    }

    // Whether the initializer at i (`= x`, `{x}`, `(x)`) gives a value other
    // than none.
    static bool SetsSomething(const std::vector<Token>& t, size_t i, size_t end)
    {
        if (i >= end || Is(t, i, "[") || Is(t, i, ":") || Is(t, i, ","))
            return false;
        size_t from = i + 1;
        size_t to = end;
        if (Is(t, i, "="))
        {
            if (Is(t, from, "{"))
                to = Match(t, from), ++from;
        }
        else
            to = Match(t, i);
        if (from >= to)
            return false;
        if (from + 1 == to && (t[from].text == "nullptr" || t[from].text == "NULL" || t[from].text == "0"))
            return false;
        return true;
    }

    // Collects names that stand for callables, such as `using F = std::function<void()>` or
    // `typedef void (*F)(int)`, so that a variable or parameter of type F is known to be callable.
    void Alias(size_t f, size_t s, size_t end)
    {
        const std::vector<Token>& t = m_Files[f].code;
        std::string name;
        bool callable = false;
        if (t[s].text == "using")
        {
            // A using declaration such as `using ns::Name;` makes no new type and is left out.
            if (s + 2 < end && t[s + 1].kind == Kind::Ident && Is(t, s + 2, "="))
                name = t[s + 1].text;
            else
                return;
        }
        for (size_t j = s; j < end; ++j)
        {
            if (t[j].text == "function" && j >= 2 && Is(t, j - 1, "::") && Is(t, j - 2, "std"))
                callable = true;
            if (Is(t, j, "(") && (Is(t, j + 1, "*") || Is(t, j + 1, "&")))
            {
                callable = true;
                if (t[s].text == "typedef" && j + 2 < end && t[j + 2].kind == Kind::Ident)
                    name = t[j + 2].text;
            }
            // An alias of a callable alias is callable too. The position keeps the new name in
            // `using F = ...` from vouching for itself when F is known from another file.
            if (m_CallableAliases.count(t[j].text) != 0 && j > s + 2)
                callable = true;
        }
        // In a plain typedef the new name is the last identifier.
        if (t[s].text == "typedef" && name.empty())
            for (size_t j = s; j < end; ++j)
                if (t[j].kind == Kind::Ident)
                    name = t[j].text;
        if (callable && !name.empty())
            m_CallableAliases.insert(name);
    }

    void Friendship(size_t f, size_t s, size_t end)
    {
        const std::vector<Token>& t = m_Files[f].code;
        // What the tests befriend among themselves is no door into the product.
        if (!m_Files[f].product)
            return;
        std::string name;
        // Keeps the last identifier before a '(': `friend class a::FooTest;` gives FooTest and
        // `friend void Probe(X&);` gives Probe.
        for (size_t j = s + 1; j < end; ++j)
        {
            if (Is(t, j, "("))
                break;
            if (Is(t, j, "<"))
            {
                j = MatchAngle(t, j);
                continue;
            }
            if (t[j].kind == Kind::Ident && t[j].text != "class" && t[j].text != "struct")
                name = t[j].text;
        }
        if (!name.empty())
            m_Friends.push_back(Friend{f, t[s].line, name});
    }

    void LocalStatic(size_t f, int fn, size_t i)
    {
        const std::vector<Token>& t = m_Files[f].code;
        size_t nameAt = 0;
        bool found = false, hasConst = false, hasConstexpr = false, hasPointer = false, callable = false;
        // Reads from behind the word static to the initializer or ';'. The last identifier on the
        // way is the variable's name, and the words before it describe its type.
        for (size_t j = i + 1; j < t.size(); ++j)
        {
            if (Is(t, j, "<"))
            {
                j = MatchAngle(t, j);
                continue;
            }
            if (Is(t, j, "=") || Is(t, j, "{") || Is(t, j, "(") || Is(t, j, ";") || Is(t, j, "["))
                break;
            if (t[j].kind != Kind::Ident && t[j].kind != Kind::Punct)
                break;
            hasConst |= t[j].text == "const";
            hasConstexpr |= t[j].text == "constexpr";
            hasPointer |= t[j].text == "*" || t[j].text == "&";
            if (t[j].text == "function" || m_CallableAliases.count(t[j].text) != 0)
                callable = true;
            if (Is(t, j, "(") && Is(t, j + 1, "*"))
                callable = true;
            if (t[j].kind == Kind::Ident)
            {
                nameAt = j;
                found = true;
            }
        }
        if (!found || t[nameAt].text == "thread_local")
            return;
        // The name at its declaration is not a use, so WritesState does not take the initializer
        // for a write.
        m_Files[f].declarator[nameAt] = 1;
        const bool immutable = hasConstexpr || Is(t, nameAt - 1, "const") || (hasConst && !hasPointer);
        if (m_Files[f].product && IsHookName(t[nameAt].text) && callable && !immutable)
            Find(m_Files[f].path, t[nameAt].line, "test door", t[nameAt].text + ", a hook");
        // A static local is the function's own state even when it is const:
        // an accessor may hand out a const object whose contents change.
        m_Functions[static_cast<size_t>(fn)].statics.push_back(t[nameAt].text);
    }

    // --- Checks ----------------------------------------------------------

    void Find(const std::string& file, int line, const std::string& what, const std::string& name)
    {
        // The one form of a finding in a source file. Sorting and removing duplicates in Run rely
        // on the text alone.
        m_Findings.push_back(file + ":" + std::to_string(line) + ": " + what + " (" + name + ")");
    }
    void Find(const std::string& text) { m_Findings.push_back(text); }

    bool InCalc(const File& file) const { return StartsWith(file.path, "calc/"); }
    static bool IsFrame(const std::string& path)
    {
        return path == "calc/CalcWrapper.cpp" || path == "calc/CalcWrapper.h" || path == "calc/CalcCallProject.h";
    }

    void CheckNames()
    {
        for (const File& file : m_Files)
        {
            if (!file.product)
                continue;
            // Looks at identifiers wherever they stand, so declaring a door and calling one are
            // both reported.
            for (const Token& tok : file.code)
                if (tok.kind == Kind::Ident && IsDoorName(tok.text))
                    Find(file.path, tok.line, "test door", tok.text);
            // The text of macros is held apart from the code, so a door inside a #define needs
            // this second look.
            for (const Directive& d : file.directives)
                for (const Token& tok : d.toks)
                    if (tok.kind == Kind::Ident && IsDoorName(tok.text))
                        Find(file.path, d.line, "test door", tok.text);
        }
    }

    // Builds that differ for tests.
    void CheckDirectives()
    {
        static const std::set<std::string> kConditions = {"if", "ifdef", "ifndef", "elif", "elifdef", "elifndef"};
        for (const File& file : m_Files)
        {
            if (!file.product)
                continue;
            for (const Directive& d : file.directives)
            {
                if (d.toks.empty())
                    continue;
                const std::string& name = d.toks[0].text;
                if (kConditions.count(name) != 0)
                {
                    // Starts behind the directive's own name.
                    for (size_t j = 1; j < d.toks.size(); ++j)
                        if (d.toks[j].kind == Kind::Ident && HasTestWord(d.toks[j].text))
                            Find(file.path, d.line, "test door", "#" + name + " " + d.toks[j].text + ", a test build");
                }
                // `#include <gtest/gtest.h>` is lexed into single identifiers, while the form with
                // quotes is one string, so both kinds are examined. The #if forms catch
                // __has_include.
                if (name == "include" || name == "if" || name == "elif")
                    for (const Token& tok : d.toks)
                        if ((tok.kind == Kind::Ident || tok.kind == Kind::String) &&
                            (tok.text.find("gtest") != std::string::npos || tok.text.find("gmock") != std::string::npos))
                            Find(file.path, d.line, "test door", "includes " + tok.text);
            }
            for (const Token& tok : file.code)
                if (tok.kind == Kind::Ident && (tok.text == "FRIEND_TEST" || StartsWith(tok.text, "GTEST_") ||
                                                StartsWith(tok.text, "TEST_F") || tok.text == "TEST_P"))
                    Find(file.path, tok.line, "test door", tok.text);
        }
    }

    // The names that find the open project, anywhere in calc/ but its frame.
    void CheckProjectLookups()
    {
        // Functions of project/ that hand the project out after finding it,
        // directly or through another such function.
        std::map<std::string, std::string> helpers; // name -> its namespace
        // Repeats until a round adds nothing. If A calls B and B finds the project, but A is
        // defined first, round one adds B and round two adds A. It ends because a name is added
        // once at most.
        bool grown = true;
        while (grown)
        {
            grown = false;
            for (const Function& fn : m_Functions)
            {
                const File& file = m_Files[fn.file];
                if (!file.product || !StartsWith(file.path, "project/") || !fn.handsOut || fn.member ||
                    helpers.count(fn.name) != 0)
                    continue;
                for (size_t j = fn.open; j < fn.close; ++j)
                {
                    std::string looked;
                    if (LookupAt(file, j, looked) || (file.code[j].kind == Kind::Ident &&
                                                      helpers.count(file.code[j].text) && !file.declarator[j]))
                    {
                        // Stored with its namespace, so that the check below can tell it from
                        // functions of the same name elsewhere.
                        helpers.emplace(fn.name, fn.ns);
                        grown = true;
                        break;
                    }
                }
            }
        }
        for (const File& file : m_Files)
        {
            if (!file.product || !InCalc(file) || IsFrame(file.path))
                continue;
            const std::vector<Token>& t = file.code;
            for (size_t j = 0; j < t.size(); ++j)
            {
                std::string looked;
                if (LookupAt(file, j, looked))
                {
                    Find(file.path, t[j].line, "looks up the project", looked);
                    // Next token, so that a look-up already reported is not examined again as a
                    // helper.
                    continue;
                }
                if (t[j].kind != Kind::Ident)
                    continue;
                const std::string& x = t[j].text;
                if (x == "CalcCallProject" || x == "CalcBuiltinProject")
                {
                    // File and name together form the key, so an entry for one file does not open
                    // another.
                    auto it = m_AllowedLookups.find(file.path + " " + x);
                    if (it == m_AllowedLookups.end())
                        Find(file.path, t[j].line, "looks up the project", x + " outside the entries that may");
                    else
                        it->second.used = true;
                    continue;
                }
                auto helper = helpers.find(x);
                // After '.' or '->' the name is a method of some object that merely shares the
                // helper's name.
                if (helper == helpers.end() || file.declarator[j] || (j > 0 && (Is(t, j - 1, ".") || Is(t, j - 1, "->"))))
                    continue;
                // Called or handed on: `f(`, `&f`, `ns::f`.
                const bool qualified = j > 1 && Is(t, j - 1, "::") && t[j - 2].kind == Kind::Ident;
                // `ns::f` has to name the helper's innermost namespace. Without a qualifier the
                // helper must lie in no named namespace and be called or have its address taken,
                // so a local variable of that name does not count.
                const bool reached = qualified ? t[j - 2].text == helper->second
                                               : helper->second.empty() && (Is(t, j + 1, "(") || Is(t, j - 1, "&"));
                if (reached)
                    Find(file.path, t[j].line, "looks up the project", x + ", a function of project/ that finds it");
            }
            // Macro bodies are not part of `code`, so a look-up hidden in a #define is sought here
            // by its bare names.
            for (const Directive& d : file.directives)
                for (const Token& tok : d.toks)
                    if (tok.kind == Kind::Ident && (tok.text == "GetMapGroup" || tok.text == "MapGroupOrNull" ||
                                                    tok.text == "CHostFnFrame" || tok.text == "orvel"))
                        Find(file.path, d.line, "looks up the project", tok.text + " in a macro");
        }
        // Runs after the loop over the files, when the entries that were needed have been marked.
        for (auto& [key, allowed] : m_AllowedLookups)
            if (!allowed.used)
                Find("tests/cmake/seamcheck/allowed-lookups.txt:" + std::to_string(allowed.line) +
                     ": allows a call that is not there (" + key + "); remove the line");
    }

    // Whether code[j] starts a look-up of the project; looked names it.
    bool LookupAt(const File& file, size_t j, std::string& looked) const
    {
        const std::vector<Token>& t = file.code;
        const Token& tok = t[j];
        if (tok.kind == Kind::String)
        {
            // The whole literal is compared without regard to capitals. Longer texts that contain
            // the words, such as messages, do not match.
            std::string text = Lower(tok.text);
            if (text == "map group")
            {
                looked = "\"Map group\" of the settings tree";
                return true;
            }
            return false;
        }
        if (tok.kind != Kind::Ident)
            return false;
        const std::string& x = tok.text;
        if (x == "GetMapGroup" || x == "MapGroupOrNull" || x == "CHostFnFrame" || x == "VarID_MapGroup" ||
            x == "kMapGroupVar")
        {
            looked = x;
            return true;
        }
        if (x != "orvel")
            return false;
        // The call-list engine's project: orvel::Group, `using orvel::Group`,
        // `using namespace orvel` and `namespace e = orvel`.
        if (Is(t, j + 1, "::") && Is(t, j + 2, "Group"))
        {
            // Both forms reach the engine's project. The word before decides how it is reported.
            looked = j > 0 && Is(t, j - 1, "using") ? "using orvel::Group" : "orvel::Group";
            return true;
        }
        if (j > 0 && Is(t, j - 1, "namespace") && j > 1 && Is(t, j - 2, "using"))
        {
            looked = "using namespace orvel";
            return true;
        }
        if (j > 0 && Is(t, j - 1, "namespace") && Is(t, j + 1, "{"))
        {
            looked = "namespace orvel opened";
            return true;
        }
        // Looks back up to four places for the '=' of a namespace alias, with `namespace` two
        // tokens before it. `namespace e = orvel` is found at the first step and `namespace e =
        // ::orvel` at the second, since '::' is one token.
        for (size_t k = j; k > 0 && k + 4 > j; --k)
            if (Is(t, k - 1, "=") && k >= 3 && Is(t, k - 3, "namespace"))
            {
                looked = "namespace " + t[k - 2].text + " = orvel";
                return true;
            }
        return false;
    }

    // Environment variables: only the ones the program documents.
    void CheckEnvironment()
    {
        for (const File& file : m_Files)
        {
            if (!file.product)
                continue;
            const std::vector<Token>& t = file.code;
            const bool platform = StartsWith(file.path, "platform/");
            for (size_t j = 0; j < t.size(); ++j)
            {
                // The literal is enough, whatever it is handed to, so passing the name through a
                // helper or a constant does not hide it.
                if (t[j].kind == Kind::String && IsTestSwitchText(t[j].text))
                {
                    Find(file.path, t[j].line, "test door", "\"" + t[j].text + "\", a switch for tests");
                    continue;
                }
                // Goes on for calls alone: the name must be followed by '(' and not be a
                // function's declaration.
                if (t[j].kind != Kind::Ident || !Is(t, j + 1, "(") || file.declarator[j])
                    continue;
                const std::string low = Lower(t[j].text);
                if (low.find("env") == std::string::npos)
                    continue;
                // With a literal as first argument the variable is known and is looked up in the
                // allow file, inside platform/ as well. Without one, the name cannot be checked,
                // so plain getenv is left to platform/.
                if (j + 2 < t.size() && t[j + 2].kind == Kind::String)
                {
                    auto it = m_AllowedEnvironment.find(t[j + 2].text);
                    if (it == m_AllowedEnvironment.end())
                        Find(file.path, t[j].line, "reads an environment variable the program does not document",
                             t[j + 2].text);
                    else
                        it->second.used = true;
                }
                else if ((low == "getenv" || low == "secure_getenv") && !platform)
                    Find(file.path, t[j].line, "reads the environment outside platform/", t[j].text);
            }
        }
    }

    void CheckFriends()
    {
        // Classes and functions are gathered together, since either can be a friend. A name that
        // both sides define is not reported unless its ending gives it away.
        std::set<std::string> productNames = m_ProductClasses;
        for (const Function& fn : m_Functions)
            if (m_Files[fn.file].product)
                productNames.insert(fn.name);
        std::set<std::string> testNames = m_TestClasses;
        for (const Function& fn : m_Functions)
            if (!m_Files[fn.file].product)
                testNames.insert(fn.name);
        for (const Friend& fr : m_Friends)
            if (IsTestClassName(fr.name) || (testNames.count(fr.name) && !productNames.count(fr.name)))
                Find(m_Files[fr.file].path, fr.line, "test door", "friend " + fr.name);
    }

    // Identifiers used (not declared) in product code and in the tests.
    void CountUses()
    {
        for (size_t f = 0; f < m_Files.size(); ++f)
        {
            const File& file = m_Files[f];
            for (size_t j = 0; j < file.code.size(); ++j)
            {
                // Uses are counted by name alone. Declared names are left out, or a function that
                // is defined but not called would seem to be in use.
                const Token& tok = file.code[j];
                // A name in a string: a symbol looked up at run time.
                if (tok.kind == Kind::String)
                {
                    if (file.product)
                        m_ProductUses[tok.text].emplace_back(f, file.fnOf[j]);
                    // A string in the tests is not a use. They are full of names in messages.
                    continue;
                }
                if (tok.kind != Kind::Ident || file.declarator[j])
                    continue;
                if (file.product)
                    m_ProductUses[tok.text].emplace_back(f, file.fnOf[j]);
                else
                    m_TestUses.insert(tok.text);
            }
            // Starts behind the directive's name. A use in a macro belongs to no function, hence
            // -1.
            for (const Directive& d : file.directives)
                for (size_t k = 1; k < d.toks.size(); ++k)
                    if (d.toks[k].kind == Kind::Ident)
                    {
                        if (file.product)
                            m_ProductUses[d.toks[k].text].emplace_back(f, -1);
                        else
                            m_TestUses.insert(d.toks[k].text);
                    }
        }
    }

    // Whether product code uses the name outside the bodies of functions of
    // that name; elsewhere: only in other files than the one that defines it
    // (and its header).
    bool ProductUses(const std::string& name, size_t home, bool elsewhere) const
    {
        auto it = m_ProductUses.find(name);
        if (it == m_ProductUses.end())
            return false;
        // A use in the body of a function of the same name, such as recursion or one overload
        // calling another, does not show that the product needs it. Uses outside functions (-1) do
        // count.
        for (const auto& [file, fn] : it->second)
            if ((!elsewhere || (file != home && !IsHeaderOf(file, home))) &&
                (fn < 0 || m_Functions[static_cast<size_t>(fn)].name != name))
                return true;
        return false;
    }
    // The header that declares what the source defines (same folder and
    // name).
    bool IsHeaderOf(size_t header, size_t source) const
    {
        const std::string& h = m_Files[header].path;
        const std::string& c = m_Files[source].path;
        // Compares the paths without their endings: a/B.h belongs to a/B.cpp, but b/B.h does not.
        return m_Files[header].header && h.substr(0, h.rfind('.')) == c.substr(0, c.rfind('.'));
    }

    // The roots of process-wide state that code of this file may write.
    std::unordered_set<std::string> StateNames(size_t f) const
    {
        // A variable of a source file is visible in that file, one in a header may be written from
        // anywhere. So the result differs from file to file.
        std::unordered_set<std::string> names;
        for (const Variable& v : m_Variables)
            if (v.processWide && (v.file == f || v.header))
                names.insert(v.name);
        return names;
    }

    // Whether the state named at j is written there: assigned, stepped,
    // swapped or changed by a method. value gets the tokens of what is
    // written into it (empty when none).
    bool WritesAt(const std::vector<Token>& t, size_t j, size_t end, bool call,
                  std::pair<size_t, size_t>* value = nullptr) const
    {
        if (value)
            *value = {0, 0};
        if (j > 0 && (Is(t, j - 1, "++") || Is(t, j - 1, "--")))
            return true;
        // For `swap(g, x)` the arguments of the call count as what is written, so a parameter
        // swapped into the state is noticed.
        if (j > 1 && Is(t, j - 1, "(") && (Is(t, j - 2, "swap") || Is(t, j - 2, "exchange")))
        {
            if (value)
                *value = {j, Match(t, j - 1)};
            return true;
        }
        size_t k = j + 1;
        if (call)
        {
            // For an accessor the state is what the call returns, so reading goes on behind its
            // closing parenthesis. Without a call the name does not reach the state.
            if (!Is(t, k, "("))
                return false;
            k = Match(t, k) + 1;
        }
        // Follows the path from the name to what is done with it: in `g_Map[k].n += 2` it passes
        // [k] and .n and stops at +=, a write.
        while (k < end)
        {
            if ((Is(t, k, ".") || Is(t, k, "->")) && k + 1 < end && t[k + 1].kind == Kind::Ident)
            {
                if (Is(t, k + 2, "("))
                {
                    // Calling a method that does not change the object is a read, whatever is done
                    // with its result.
                    if (!IsMutatingMethod(t[k + 1].text))
                        return false;
                    if (value)
                        *value = {k + 3, Match(t, k + 2)};
                    return true;
                }
                k += 2;
                continue;
            }
            if (Is(t, k, "["))
            {
                k = Match(t, k) + 1;
                continue;
            }
            break;
        }
        if (k >= end || t[k].kind != Kind::Punct)
            return false;
        if (Is(t, k, "++") || Is(t, k, "--"))
            return true;
        if (!IsAssignOp(t[k].text))
            return false;
        if (value)
        {
            // The value runs to the ';'. Brackets are passed as a whole, because a lambda among
            // them has semicolons of its own.
            size_t e = k + 1;
            while (e < end && !Is(t, e, ";"))
                e = (Is(t, e, "(") || Is(t, e, "[") || Is(t, e, "{")) ? Match(t, e) + 1 : e + 1;
            *value = {k + 1, e};
        }
        return true;
    }

    enum class Writes
    {
        Nothing,
        State,     // process-wide state
        Parameter, // an object or function it is given, into process-wide state: an installer
    };

    Writes WritesState(const Function& fn, const std::unordered_set<std::string>& state) const
    {
        const std::vector<Token>& t = m_Files[fn.file].code;
        const std::vector<char>& decl = m_Files[fn.file].declarator;
        // The function's own static locals count as process-wide state along with the variables it
        // can see.
        std::unordered_set<std::string> roots(state.begin(), state.end());
        roots.insert(fn.statics.begin(), fn.statics.end());
        const std::unordered_set<std::string> params(fn.params.begin(), fn.params.end());
        // Local references and pointers to the state. They are learnt while the body is read from
        // top to bottom, so a write through one is recognised after its declaration.
        std::unordered_set<std::string> aliases;
        Writes found = Writes::Nothing;
        for (size_t j = fn.open + 1; j < fn.close; ++j)
        {
            if (t[j].kind != Kind::Ident)
                continue;
            const std::string& x = t[j].text;
            const bool accessor = m_Accessors.count(x) != 0 && Is(t, j + 1, "(");
            // A name after '.' or '->' is a member of another object, even if it is spelled like
            // the state.
            const bool root = !decl[j] && (roots.count(x) != 0 || aliases.count(x) != 0 || accessor) &&
                              !(j > 0 && (Is(t, j - 1, ".") || Is(t, j - 1, "->")));
            if (!root)
                continue;
            // `T& a = <state>` or `T* a = &<state>`: a stands for the state.
            size_t e = j;
            // For `Foo& a = Table();` with Table an accessor, the tokens before it are '=', a and
            // '&', so a is added. In the pointer form the '&' before the state is stepped over
            // first.
            if (e > 0 && Is(t, e - 1, "&"))
                --e;
            if (e > 2 && Is(t, e - 1, "=") && t[e - 2].kind == Kind::Ident &&
                (Is(t, e - 3, "&") || Is(t, e - 3, "*")))
                aliases.insert(t[e - 2].text);
            std::pair<size_t, size_t> value;
            if (!WritesAt(t, j, fn.close, accessor, &value))
                continue;
            found = Writes::State;
            // A parameter within the written value makes the function an installer. This is the
            // stronger answer, so it returns at once, while a plain write goes on looking.
            for (size_t v = value.first; v < value.second; ++v)
                if (t[v].kind == Kind::Ident && params.count(t[v].text))
                    return Writes::Parameter;
        }
        return found;
    }

    void CheckWriters()
    {
        // Accessors: functions that hand out a reference to process-wide
        // state (their own static, or a variable of their file).
        for (const Function& fn : m_Functions)
        {
            // This loop has to finish before WritesState is called below, because a write through
            // an accessor is recognised by the accessor's name.
            if (!m_Files[fn.file].product || !fn.returnsRef)
                continue;
            const std::vector<Token>& t = m_Files[fn.file].code;
            std::unordered_set<std::string> own(fn.statics.begin(), fn.statics.end());
            const std::unordered_set<std::string> state = StateNames(fn.file);
            for (size_t j = fn.open + 1; j + 1 < fn.close; ++j)
            {
                if (!Is(t, j, "return"))
                    continue;
                // Accepts `return s;`, `return *s;`, `return &s;` and a return that tests s before
                // '?'.
                size_t k = j + 1;
                if (Is(t, k, "*") || Is(t, k, "&"))
                    ++k;
                if (k < fn.close && t[k].kind == Kind::Ident && (own.count(t[k].text) || state.count(t[k].text)) &&
                    (Is(t, k + 1, ";") || Is(t, k + 1, "?")))
                {
                    m_Accessors.insert(fn.name);
                    break;
                }
            }
        }
        CountUses();
        // Ordered and keyed by the qualified name, so overloads give one finding, at the first
        // definition met.
        std::map<std::string, std::pair<std::string, int>> doors;
        // The state names are worked out once for each file, as its functions share them.
        std::unordered_map<size_t, std::unordered_set<std::string>> stateOf;
        for (const Function& fn : m_Functions)
        {
            // Constructors defined outside their class have the class as qualifier and as name.
            // They, destructors, operators and main are not called by name like a setter, and
            // accessors are judged by what their callers write.
            const File& file = m_Files[fn.file];
            if (!file.product || fn.name.empty() || fn.name[0] == '~' || StartsWith(fn.name, "operator") ||
                fn.name == fn.qualifier || fn.name == "main" || m_Accessors.count(fn.name))
                continue;
            // The cheap test first: a name the tests do not use, or that the product uses in
            // another file, cannot be a door, and its body need not be read.
            if (!m_TestUses.count(fn.name) || ProductUses(fn.name, fn.file, true))
                continue;
            auto st = stateOf.find(fn.file);
            if (st == stateOf.end())
                st = stateOf.emplace(fn.file, StateNames(fn.file)).first;
            const Writes writes = WritesState(fn, st->second);
            // An installer that only its own file calls is offered to the
            // tests alone; any other writer is a door when nothing of the
            // product calls it.
            if (writes == Writes::Nothing || (writes == Writes::State && ProductUses(fn.name, fn.file, false)))
                continue;
            const std::string key = fn.qualifier.empty() ? fn.name : fn.qualifier + "::" + fn.name;
            if (!doors.count(key))
                doors[key] = {file.path, fn.line};
        }
        for (const auto& [key, where] : doors)
        {
            // An entry may give the function with its class or without. The full name is tried
            // first.
            const std::string plain = key.substr(key.rfind(':') == std::string::npos ? 0 : key.rfind(':') + 1);
            auto it = m_AllowedSetters.find(key);
            if (it == m_AllowedSetters.end())
                it = m_AllowedSetters.find(plain);
            if (it != m_AllowedSetters.end())
            {
                it->second.used = true;
                continue;
            }
            Find(where.first, where.second, "test door", key + " writes process-wide state and only tests call it");
        }
    }

    // Process-wide variables that only tests write: a door without a
    // function, e.g. a function pointer that product code only calls.
    void CheckVariables()
    {
        // Only variables in headers can be written from a test by name. The pointers stay valid
        // because m_Variables no longer grows once parsing is over.
        std::unordered_map<std::string, const Variable*> shared;
        for (const Variable& v : m_Variables)
            if (v.processWide && v.header)
                shared.emplace(v.name, &v);
        std::unordered_set<std::string> productWrites, testWrites;
        for (const File& file : m_Files)
        {
            const std::vector<Token>& t = file.code;
            for (size_t j = 0; j < t.size(); ++j)
            {
                if (t[j].kind != Kind::Ident || file.declarator[j] || !shared.count(t[j].text) ||
                    (j > 0 && (Is(t, j - 1, ".") || Is(t, j - 1, "->"))))
                    continue;
                // When the product takes a variable's address, something may write through the
                // pointer, so this counts as a write by the product. The end given is that of the
                // file, as the write may stand outside a function.
                if (WritesAt(t, j, t.size(), false) || (j > 0 && Is(t, j - 1, "&") && file.product))
                    (file.product ? productWrites : testWrites).insert(t[j].text);
            }
        }
        // The set has no order. The findings are sorted later in Run, so the output does not
        // depend on it.
        for (const std::string& name : testWrites)
        {
            if (productWrites.count(name))
                continue;
            const Variable& v = *shared.at(name);
            auto it = m_AllowedSetters.find(name);
            if (it != m_AllowedSetters.end())
            {
                it->second.used = true;
                continue;
            }
            Find(m_Files[v.file].path, v.line, "test door", name + ", process-wide state only tests write");
        }
        // The last check reports the entries that remained unused. It must not run before the
        // checks that mark them.
        for (auto& [key, allowed] : m_AllowedSetters)
            if (!allowed.used)
                Find("tests/cmake/seamcheck/allowed-setters.txt:" + std::to_string(allowed.line) +
                     ": allows a door that is not there (" + key + "); remove the line");
        for (auto& [key, allowed] : m_AllowedEnvironment)
            if (!allowed.used)
                Find("tests/cmake/seamcheck/allowed-environment.txt:" + std::to_string(allowed.line) +
                     ": allows a variable nothing reads (" + key + "); remove the line");
    }

    fs::path m_Root;
    // Functions, variables, friends and uses refer to files by index, so the order must not change
    // once parsing has begun.
    std::vector<File> m_Files;
    int m_ProductFiles = 0;
    std::vector<Function> m_Functions;
    std::vector<Variable> m_Variables;
    std::vector<Friend> m_Friends;
    std::set<std::string> m_ProductClasses, m_TestClasses;
    // Grows during parsing. A declaration knows the aliases met before it, in the same file or in
    // one that sorts earlier.
    std::set<std::string> m_CallableAliases;
    // Names of functions that hand out process-wide state. CheckWriters fills it before judging
    // the writers.
    std::set<std::string> m_Accessors;
    // name -> (file, function whose body holds the use; -1 for none)
    std::unordered_map<std::string, std::vector<std::pair<size_t, int>>> m_ProductUses;
    // Names alone are enough here: it matters that the tests use something, not where.
    std::unordered_set<std::string> m_TestUses;
    std::map<std::string, Allowed> m_AllowedSetters, m_AllowedLookups, m_AllowedEnvironment;
    std::vector<std::string> m_Findings;
};
} // namespace

int main(int argc, char** argv)
{
    // A wrong call ends with 2, like a folder that cannot be read, so that it is not mistaken for
    // a failed check.
    if (argc != 2)
    {
        std::cerr << "usage: m4tr_seamcheck <source folder>\n";
        return 2;
    }
    return Checker(argv[1]).Run();
}
