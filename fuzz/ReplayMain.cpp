// Runs a fuzz target over files instead of generated inputs: every file of
// each folder named on the command line (its corpus and the inputs that ever
// crashed it), in name order, or a file named directly. This is what the
// tests run with the ordinary compiler, where libFuzzer is not available.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined by the targets that set up before the first input, as libFuzzer
// calls it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path arg = argv[i];
        std::error_code ec;
        if (fs::is_directory(arg, ec))
        {
            for (const auto& entry : fs::recursive_directory_iterator(arg))
                if (entry.is_regular_file() && entry.path().filename() != ".gitkeep")
                    inputs.push_back(entry.path());
        }
        else if (fs::is_regular_file(arg, ec))
            inputs.push_back(arg);
        else
        {
            std::fprintf(stderr, "no such file or folder: %s\n", arg.c_str());
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty())
    {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    for (const fs::path& path : inputs)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail())
        {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        // Named before it runs: a crash is then traced to its input.
        std::fprintf(stderr, "replaying %s\n", path.c_str());
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        // An empty input must not give a null pointer a reader could trip on.
        static const uint8_t kNone = 0;
        LLVMFuzzerTestOneInput(data.empty() ? &kNone : data.data(), data.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
