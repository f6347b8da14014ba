// Files handed to the real program on its command line: an image opens as
// the texture map through the image formats of its map type, a TIFF too big
// for one map imports as a mosaic with nothing reported and no paint error
// in the log, and a FIFO named as a map file is refused at once. Pictures of the main window go to the build
// folder (program-images/cmdline_*.png).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wx/image.h>

#include "ProgramDriver.h"
#include "support/TiffWriter.h"
#include "support/WaitingFifo.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace m4tr::test;

namespace
{
constexpr auto kTimeout = 120s;

// Waits until the log holds the text anywhere; false at the deadline.
bool WaitForLogText(const ProgramEnv& env, const std::string& text, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (env.ReadLog().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A grey TIFF wider than the split threshold, in strips of eight rows.
void WriteWideTiff(const fs::path& file, uint32_t width, uint32_t height)
{
    const uint32_t rowsPerStrip = 8;
    TiffWriter t;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t y = 0; y < height; y += rowsPerStrip)
    {
        const uint32_t rows = std::min(rowsPerStrip, height - y);
        TiffWriter::Bytes strip(static_cast<size_t>(width) * rows);
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = static_cast<uint8_t>((i % width) * 255 / width);
        offsets.push_back(t.Block(strip));
        counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    t.Long(256, {width}).Long(257, {height}).Short(258, {8}).Short(259, {1}).Short(262, {1});
    t.Short(277, {1}).Short(284, {1});
    t.Long(273, offsets).Long(278, {rowsPerStrip}).Long(279, counts);
    t.Save(file);
}

// The log from the line that handles the command-line file on.
std::string LogSinceCommandLine(const ProgramEnv& env)
{
    const std::string log = env.ReadLog();
    const size_t at = log.find("Processing command line: [");
    return at == std::string::npos ? std::string() : log.substr(at);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Waits until the view has rendered the shown map and no render follows
// for a while; the renders so far.
size_t WaitForIdleView(const ProgramEnv& env)
{
    const std::string render = "Setting progress window title to 'Preparing display'";
    WaitForLogText(env, render, kTimeout);
    size_t renders = Count(LogSinceCommandLine(env), render);
    for (int i = 0; i < 20; ++i)
    {
        std::this_thread::sleep_for(1500ms);
        const size_t now = Count(LogSinceCommandLine(env), render);
        if (now == renders)
            break;
        renders = now;
    }
    return renders;
}

class ProgramOpensFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(Dpy.Get(), nullptr) << "no X display of the test's own (Xvfb)";
        fs::create_directories(Pictures);
    }
    // Starts the program with the file and waits until it has handled it.
    // The opened file leaves the project changed, so closing would ask to
    // save it: the program ends with the test.
    Window Start(const fs::path& file)
    {
        Prog = std::make_unique<Program>(Env.ProgramFile(), std::vector<std::string>{file.string()});
        const Window frame = WaitForWindow(Dpy.Get(), *Prog, "Untitled - M4TR", kTimeout);
        if (frame)
            Env.WaitForLogLine("Processing command line: [" + file.string() + "]", kTimeout);
        return frame;
    }
    ProgramEnv Env;
    XConnection Dpy{Env.Display.Name()};
    std::unique_ptr<Program> Prog;
    const fs::path Pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
};
} // namespace

TEST_F(ProgramOpensFiles, PngOnTheCommandLineOpensAsTheTextureMap)
{
    wxImage::AddHandler(new wxPNGHandler);
    wxImage image(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 5), 160);
    const fs::path file = Env.Root() / "photo.png";
    ASSERT_TRUE(image.SaveFile(file.string(), wxBITMAP_TYPE_PNG));

    const Window frame = Start(file);
    ASSERT_NE(frame, 0u) << Env.ReadLog();
    ASSERT_TRUE(WaitForLogText(Env, "CExtDLL::LoadMapFile loaded '" + file.string() + "' OK", kTimeout))
        << Env.ReadLog();
    EXPECT_TRUE(WaitForLogText(Env, "size = 64x48", 1s)) << Env.ReadLog();
    EXPECT_EQ(WaitForIdleView(Env), 1u) << LogSinceCommandLine(Env);
    const std::string log = LogSinceCommandLine(Env);
    EXPECT_EQ(Count(log, "is not supported"), 0u) << log;
    EXPECT_EQ(Count(log, "error"), 0u) << log;
    EXPECT_EQ(FindWindow(Dpy.Get(), Prog->Pid(), "Event log"), 0u) << log;
    EXPECT_TRUE(SaveWindowPng(Dpy.Get(), frame, Pictures / "cmdline_png.png", 30s));
}

TEST_F(ProgramOpensFiles, TiffAboveTheSplitThresholdImportsAsAMosaicWithNothingReported)
{
    const fs::path file = Env.Root() / "wide.tif";
    WriteWideTiff(file, 9000, 16);

    const Window frame = Start(file);
    ASSERT_NE(frame, 0u) << Env.ReadLog();
    ASSERT_TRUE(WaitForLogText(Env, "splitting file '" + file.string() + "' into mosaic", kTimeout)) << Env.ReadLog();
    ASSERT_TRUE(WaitForLogText(Env, "CExtDLL::LoadMapFile loaded '" + file.string() + "' OK", kTimeout))
        << Env.ReadLog();
    // One render of the new map (and none started over by the paint that
    // follows it).
    EXPECT_EQ(WaitForIdleView(Env), 1u) << LogSinceCommandLine(Env);
    EXPECT_TRUE(SaveWindowPng(Dpy.Get(), frame, Pictures / "cmdline_tiff_mosaic.png", 30s));
    const std::string log = LogSinceCommandLine(Env);
    for (const char* text : {"not mosaic-friendly", "CMapWrap::SetFormat error", "PaintBufferToScr", "error"})
        EXPECT_EQ(Count(log, text), 0u) << text << "\n" << log;
    EXPECT_EQ(FindWindow(Dpy.Get(), Prog->Pid(), "Event log"), 0u) << log;
}

// A FIFO named as a map file on the command line is refused at once by the
// map's reader, in the one box of a file that cannot be opened, and the
// window goes on taking events (it would wait in the reader's open until
// something wrote to the FIFO).
TEST_F(ProgramOpensFiles, AFifoNamedAsAMapFileIsRefusedAtOnce)
{
    WaitingFifo fifo(Env.Root() / "x.hff");
    ASSERT_TRUE(fifo.Made());
    const Window frame = Start(fifo.Path());
    ASSERT_NE(frame, 0u) << Env.ReadLog();
    const std::string refusal = "'" + fifo.Path().string() + "' is a FIFO, not a regular file";
    ASSERT_TRUE(WaitForLogText(Env, "Notification: 'M4TR cannot open the file '" + fifo.Path().string() + "'",
                               kTimeout))
        << Env.ReadLog();
    const std::string log = LogSinceCommandLine(Env);
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    EXPECT_TRUE(SaveWindowPng(Dpy.Get(), frame, Pictures / "cmdline_fifo.png", 30s));
}

// A large image on the command line: the main window is mapped and drawn
// before the file is read, and the reading then runs with the window shown.
TEST_F(ProgramOpensFiles, MainWindowIsDrawnBeforeALargeCommandLineFileIsRead)
{
    wxImage::AddHandler(new wxPNGHandler);
    const int edge = 8192;
    wxImage image(edge, edge);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x, rgb += 3)
        {
            rgb[0] = static_cast<unsigned char>(x / 32);
            rgb[1] = static_cast<unsigned char>(y / 32);
            rgb[2] = static_cast<unsigned char>((x ^ y) & 0xff);
        }
    const fs::path file = Env.Root() / "big.png";
    ASSERT_TRUE(image.SaveFile(file.string(), wxBITMAP_TYPE_PNG));
    image.Destroy();

    Prog = std::make_unique<Program>(Env.ProgramFile(), std::vector<std::string>{file.string()});
    const std::string reading = "Processing command line: [" + file.string() + "]";
    ASSERT_TRUE(Env.WaitForLogLine(reading, kTimeout)) << Env.ReadLog();
    // The window is on the screen as the reading starts, with what it drew.
    const Window frame = FindWindow(Dpy.Get(), Prog->Pid(), "Untitled - M4TR");
    ASSERT_NE(frame, 0u) << "no main window mapped when the file's reading began";
    EXPECT_TRUE(SaveWindowPng(Dpy.Get(), frame, Pictures / "cmdline_big_png_while_reading.png", 10s))
        << "the main window is blank while the file is read";
    const std::string loaded = "CExtDLL::LoadMapFile loaded '" + file.string() + "' OK";
    const bool stillReading = Env.ReadLog().find(loaded) == std::string::npos;
    std::cout << "[          ] picture taken " << (stillReading ? "while the file was read" : "after the reading")
              << std::endl;

    // In the order of events: drawn, then read.
    const std::string log = Env.ReadLog();
    const size_t drawn = log.find("Main window drawn");
    ASSERT_NE(drawn, std::string::npos) << log;
    EXPECT_LT(drawn, log.find(reading));
    ASSERT_TRUE(WaitForLogText(Env, loaded, kTimeout)) << Env.ReadLog();
    WaitForIdleView(Env);
    EXPECT_TRUE(SaveWindowPng(Dpy.Get(), frame, Pictures / "cmdline_big_png.png", 30s));
}
