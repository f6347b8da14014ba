/*
 * Holds the table of wizard steps and the rules that turn project state into a button colour or a
 * refusal message. Evaluate works from the table's Need lists, while CheckBeforeRun tests
 * conditions written out by step id, so a change to what a step needs has to be considered in
 * both. The project is reached only through ProjectState's callbacks, which the caller must fill
 * in, as calling an empty std::function throws. The script functions only build text; the window
 * runs it.
 */
#include "WizardRules.h"

#include <iterator>

namespace wizard
{
namespace
{
// Suits only maps made by the allocate step, since the advice names that button; other maps have
// messages of their own in CheckBeforeRun.
std::string MapNotReady(const std::string& map)
{
    return "The '" + map + "' map is not ready.\r\n\r\nPlease use the 'Allocate Spring maps' button.";
}
// Shared by the SMD and export checks, so both give the same words for the same missing step.
const char* const kNoTeams = "The team list has not been generated. \r\n\r\nPlease use the 'Generate team list' button.";
const char* const kNoTypes = "The type map has not been generated. \r\n\r\nPlease use the 'Calculate type map' button.";
} // namespace

namespace
{
// The text and face colours of a step button, by state (NotAvailable, ToDo,
// Done); a state outside the enumeration shows as done.
struct StateColours
{
    Colour Text, Face;
};
// The state's numeric value is the index, so the rows must stay in the order of StepState.
constexpr StateColours kStateColours[] = {
    {{255, 0, 0}, {255, 240, 240}},
    {{120, 120, 0}, {255, 255, 200}},
    {{0, 180, 0}, {200, 255, 200}},
};

const StateColours& ColoursOf(StepState state)
{
    const auto i = static_cast<size_t>(state);
    return kStateColours[i < std::size(kStateColours) ? i : std::size(kStateColours) - 1];
}
} // namespace

Colour TextColour(StepState state)
{
    return ColoursOf(state).Text;
}

Colour FaceColour(StepState state)
{
    return ColoursOf(state).Face;
}

// Built on the first call and kept until the program ends, so references and the pointers from
// FindStep stay valid. The order matters, as ShowPage fills rows and columns from it.
const std::vector<Step>& Steps()
{
    // Values follow the order of Step's fields: the two bools are Colour, then Wide, and the three
    // lists are NeedFilled, NeedReady and NeedFlags. The last three are DoneFlag, Runs and
    // EditsMap.
    static const std::vector<Step> steps = {
        {9002, "Metal patch settings", 0, false, true, {}, {}, {}, nullptr, "Spring.M4TRio_Spring.MetalManagerUI", ""},
        {9000, "Custom feature settings", 0, false, true, {}, {}, {}, nullptr, "Spring.M4TRio_Spring.FeatureManagerUI",
         ""},
        {9001, "Allocate Spring maps", 1, true, false, {"HF", "AM", "TX"}, {}, {}, "Spring_AllocMaps",
         "Spring.M4TRio_Spring.CreateSpringMaps", ""},
        {9017, "Image drape", 1, false, false, {}, {}, {}, nullptr, nullptr, ""},
        {9008, "Edit starting points", 1, true, false, {}, {"Spring-StartPoints"}, {}, "Spring_EditStartPoints",
         nullptr, "Spring-StartPoints"},
        {9003, "Edit metal patch map", 1, true, false, {}, {"Spring-MetalPatches"}, {}, "Spring_EditMetalPatches",
         nullptr, "Spring-MetalPatches"},
        {9004, "Edit geovent map", 1, true, false, {}, {"Spring-Geovents"}, {}, "Spring_EditGeovents", nullptr,
         "Spring-Geovents"},
        {9005, "Edit feature map", 1, true, false, {}, {"Spring-Features"}, {}, "Spring_EditFeatures", nullptr,
         "Spring-Features"},
        {9006, "Edit tree map", 1, true, false, {}, {"Spring-Trees"}, {}, "Spring_EditTrees", nullptr, "Spring-Trees"},
        {9007, "Edit grass map", 1, true, false, {}, {"Spring-Grass"}, {}, "Spring_EditGrass", nullptr, "Spring-Grass"},
        {9018, "Generate team list", 2, true, true, {}, {"Spring-StartPoints"}, {}, "Spring_GenTeamPos",
         "Spring.M4TRio_Spring.CalcTeamPos", ""},
        {9009, "Generate type map", 2, true, true, {}, {"AM", "Spring-Type"}, {}, "Spring_GenTypeMap",
         "Spring.M4TRio_Spring.CalcTypeMap", ""},
        {9010, "Apply metal patch textures", 2, true, true, {}, {"TX", "Spring-MetalPatches"}, {},
         "Spring_GenMetalPatches", "Spring.M4TRio_Spring.ApplyMetalPatches", ""},
        {9015, "Generate texture mini-map", 2, true, true, {}, {"TX"}, {}, "Spring_GenMiniMap",
         "Spring.M4TRio_Spring.CalcMiniMap", ""},
        {9012, "Generate feature list", 2, true, true, {}, {"Spring-Features"}, {}, "Spring_GenFeatureList",
         "Spring.M4TRio_Spring.CalcFeatureList", ""},
        {9013, "Prepare SMD settings", 3, true, true, {}, {"Spring-Type"}, {"Spring_GenTeamPos", "Spring_GenTypeMap"},
         "Spring_PrepareSMD", "Spring.M4TRio_SMD.EditorUI", ""},
        {9014, "Export to SD7", 3, true, true, {}, {},
         {"Spring_AllocMaps", "Spring_GenTeamPos", "Spring_GenTypeMap", "Spring_GenMiniMap", "Spring_PrepareSMD"},
         "Spring_ExportOK", "Spring.M4TRio_Spring.ExportAllUI", ""},
    };
    return steps;
}

// Returns null for an unknown id, which callers must check.
const Step* FindStep(int id)
{
    for (const Step& step : Steps())
        if (step.Id == id)
            return &step;
    return nullptr;
}

StepState Evaluate(const Step& step, const ProjectState& project)
{
    for (const std::string& map : step.NeedFilled)
        if (!project.Filled(map))
            return StepState::NotAvailable;
    for (const std::string& map : step.NeedReady)
        if (!project.Ready(map))
            return StepState::NotAvailable;
    for (const std::string& flag : step.NeedFlags)
        if (!project.Flag(flag))
            return StepState::NotAvailable;
    // DoneFlag is tested for null first because Flag takes a std::string, which cannot be made
    // from a null pointer.
    return step.DoneFlag && project.Flag(step.DoneFlag) ? StepState::Done : StepState::ToDo;
}

std::string CheckBeforeRun(int id, const ProjectState& project)
{
    const Step* step = FindStep(id);
    // An empty answer means no objection, not that the step exists; OnStep has already turned
    // unknown ids away.
    if (!step)
        return "";
    // Steps that edit a map share this one check, so a new one needs only its table entry and no
    // case below.
    if (step->EditsMap && *step->EditsMap)
    {
        if (!project.Ready(step->EditsMap))
            return MapNotReady(step->EditsMap);
        // The feature map also needs at least one defined feature. Evaluate does not look at the
        // count, so the button can show "to do" while a click still gives this message.
        if (id == 9005 && project.FeatureCount() < 1)
            return "No features have been defined in the feature manager window.\r\n\r\nPlease use the 'Custom "
                   "feature settings' button on the 'settings' tab.";
        return "";
    }
    switch (id)
    {
    // Tests the same three maps as the step's NeedFilled list. Filled is used instead of Ready, so
    // a map of width 0 is refused as well.
    case 9001:
        if (!project.Filled("HF"))
            return "The heightfield is not ready.\r\n\r\nPlease generate or import a heightfield.";
        if (!project.Filled("AM"))
            return "The attributes map is not ready.\r\n\r\nPlease generate the attributes map.";
        if (!project.Filled("TX"))
            return "The texture map map is not ready.\r\n\r\nPlease generate the texture map.";
        return "";
    // The drape button has no state colour and its Need lists are empty, so its requirement is
    // stated only here.
    case 9017:
        if (!project.Filled("TX"))
            return "The texture map map is not ready.\r\n\r\nPlease generate the texture map map.";
        return "";
    case 9018:
    case 9012:
        // Both steps list exactly one map in NeedReady. Index 0 relies on that; an emptied list
        // would be read past its end.
        return project.Ready(step->NeedReady[0]) ? "" : MapNotReady(step->NeedReady[0]);
    case 9009:
        if (!project.Ready("AM"))
            return "The attributes map is not ready.\r\n\r\nPlease use the 'Operations->Attributes map->Generate "
                   "map' menu option.";
        return project.Ready("Spring-Type") ? "" : MapNotReady("Spring-Type");
    case 9010:
        if (!project.Ready("Spring-MetalPatches"))
            return MapNotReady("Spring-MetalPatches");
        return project.Ready("Spring-Metal") ? "" : MapNotReady("Spring-Metal");
    case 9015:
        return project.Ready("TX") ? ""
                                   : "The texture map is not ready.\r\n\r\nPlease use the 'Operations->Texture "
                                     "map->Generate map' menu option.";
    case 9013:
        if (!project.Flag("Spring_GenTeamPos"))
            return kNoTeams;
        return project.Flag("Spring_GenTypeMap") ? "" : kNoTypes;
    // Flags are tested in the order of the step's NeedFlags, and the first one missing gives the
    // message. With only Spring_AllocMaps set, the user is told about the team list, not about the
    // later steps.
    case 9014:
        if (!project.Flag("Spring_AllocMaps"))
            return "The Spring maps have not been allocated.\r\n\r\nPlease use the 'Allocate Spring maps' button.";
        if (!project.Flag("Spring_GenTeamPos"))
            return kNoTeams;
        if (!project.Flag("Spring_GenTypeMap"))
            return kNoTypes;
        if (!project.Flag("Spring_GenMiniMap"))
            return "The mini map has not been generated.\r\n\r\nPlease use the 'Calculate mini map' button.";
        if (!project.Flag("Spring_PrepareSMD"))
            return "The SMD settings have not been prepared.\r\n\r\nPlease use the 'Prepare SMD settings' button.";
        return "";
    // The two settings buttons, 9000 and 9002, come here: they need nothing from the project.
    default:
        return "";
    }
}

// The name is put between quotes without escaping, so it must not contain a double quote; those in
// the step table have none. For Spring-Trees the second line is view.EditMap "Spring-Trees".
std::string EditScript(const std::string& map)
{
    return "view.SetBrushRadiusEx 1 true\nview.EditMap \"" + map + "\"";
}

// The script's value is the flag itself, which OpFlag receives in a bool variable.
std::string GetFlagScript(const std::string& flag)
{
    return "project.GetOpFlag \"" + flag + "\"";
}

// Can only switch a flag on; the wizard has no script that clears one.
std::string SetFlagScript(const std::string& flag)
{
    return "project.SetOpFlag \"" + flag + "\" true";
}
} // namespace wizard
