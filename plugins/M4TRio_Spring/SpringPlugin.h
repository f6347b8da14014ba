#pragma once
// The Spring plug-in's commands on the project, shared by its entry points
// and its dialogs. Each runs on the caller's thread and reaches the host
// only through the SDK.
#include <cstdint>
#include <string>
#include <vector>

#include "SpringRules.h"
#include "sdk/qelSDK.h"

namespace spring
{
// Message-box styles and answers (Windows numbers, as the log shows them).
enum : std::uint32_t
{
    kMB_OK = 0x0,
    kMB_OKCANCEL = 0x1,
    kMB_ICONERROR = 0x10,
    kMB_ICONQUESTION = 0x20,
    kMB_ICONWARNING = 0x30,
    kMB_ICONINFORMATION = 0x40,
    kIDOK = 1,
    kIDCANCEL = 2,
};
enum : int32_t
{
    kMapFlagReady = 1,
    kMapFlagModified = 5,
};

// Logs the box, shows it and logs the answer; the answer.
int SpringNotify(const std::string& text, std::uint32_t style);
// A plain box that is not logged.
int SpringShow(const std::string& text, std::uint32_t style);
// The file the user picks in the host's file box (an open box or a save
// box); false when the box was cancelled or gave no name.
bool PickFile(bool open, const std::string& name, const char* filter, const char* ext, std::string& path,
              const char* title = "Select filename", const std::string& folder = "");
// The box a command shows when a map it reads is empty.
struct SpringEmptyMapBox
{
    const char* Text;
    std::uint32_t Style = kMB_ICONERROR;
    bool Logged = true; // through SpringNotify, else SpringShow
};
// A project map that a command reads, or null: when the project lacks it
// (reported as "cannot get <what>", done false) or when it is empty (the box
// shown, done true: the command ends without failing).
qelVar SpringInputMap(const char* operation, const char* name, const char* what,
                      const SpringEmptyMapBox& empty, bool& done);
// A seed for the random draws of one command.
std::uint64_t FreshSeed();
// Sets the project op flag ("Ops.<name>"); failures are ignored.
void SetOpFlag(const char* name, bool value);

// Settings items by dotted path: a string item created or overwritten; the
// text of a string item; a number of an item of any numeric type.
bool SetTextItem(qelVar hList, const char* path, const std::string& text);
bool GetTextItem(qelVar hList, const char* path, std::string& text);
bool GetValueItem(qelVar hList, const char* path, int32_t typeId, void* pOut);
// An item of the given type created or overwritten.
bool SetValueItem(qelVar hList, const char* path, int32_t typeId, const void* pIn);
// Appends an unnamed string.
bool AppendText(qelVar hList, const std::string& text);

// Layers.
qelVar GetOrCreateSpringMap(const char* shortName, int32_t mapType, int32_t ratio);
bool CreateSpringMaps();
// A byte map read whole (its rows through the map's pixel interface).
bool ReadByteLayer(qelVar hMap, ByteLayer& layer);
bool WriteByteLayer(qelVar hMap, const ByteLayer& layer);

// Calculations.
bool CalcTeamPos();
bool CalcTypeMap();
bool CalcMiniMap();
bool CalcFeatureList();

// Custom features.
bool UpdateFeatureIndexNames();
bool EditFeatureList();
bool ExportTDF(qelVar hRval, qelVar hArgs);
// Reads a record list into its typed values (only the keys it holds).
FeatureRecord ReadFeatureRecord(qelVar hRecord);
// Gives the pixels of "Spring-Features" their values after custom features
// were deleted; false when the map is busy or cannot be written.
bool RemapFeaturePixels(const std::vector<int>& deletedNumbers);
// Whether "Spring-Features" holds pixels of feature `number` or later, the
// pixels counted as the deletions still pending would number them.
bool FeaturePixelsFrom(int number, const std::vector<int>& pendingDeleted);

// Metal.
bool ImportMetalUI();
bool ApplyMetalPatches();
// The default patch list entry i (0 to 3) with the resources folder.
void MetalPatchDefaults(int i, const std::string& resources, std::uint8_t& metal, std::uint32_t& radius,
                        std::string& texture);

// Spring map files through the outside SMF, SMD and archive plug-ins.
bool ImportSpringMapUI();
bool ExportAllUI();

// The dialogs (IDOK or IDCANCEL); without windows they answer IDCANCEL.
int RunFeatureManager();
int RunMetalDialog();

// Opens a link or file in the user's default application through the host.
bool OpenInDefaultApp(const std::string& target);
// Whether a path names an image file by its extension (png, bmp, tga,
// jpg, jpeg, dds).
bool IsImageFilePath(const std::string& path);
} // namespace spring
