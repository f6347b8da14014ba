#pragma once
// The Spring mapping wizard without windows: its steps, what each needs
// before it can run, when it counts as done, and the checks its buttons make
// before running anything.
#include <functional>
#include <string>
#include <vector>

namespace wizard
{
enum class StepState
{
    NotAvailable,
    ToDo,
    Done,
};

struct Colour
{
    unsigned char R, G, B;
};
// Text and face colours of a step button in a state.
Colour TextColour(StepState state);
Colour FaceColour(StepState state);

// What the wizard reads of the project.
struct ProjectState
{
    // The project map exists and is marked ready.
    std::function<bool(const std::string& map)> Ready;
    // Ready, and its width is not 0.
    std::function<bool(const std::string& map)> Filled;
    std::function<bool(const std::string& flag)> Flag;
    // Custom features in the presets.
    std::function<int()> FeatureCount;
};

struct Step
{
    int Id;
    const char* Caption;
    int Page; // 0 to 3
    bool Colour; // a step button with a state colour
    bool Wide;
    // What a colour button shows: the state is "not available" unless all
    // of these hold, "done" when DoneFlag is set, else "to do".
    std::vector<std::string> NeedFilled;
    std::vector<std::string> NeedReady;
    std::vector<std::string> NeedFlags;
    const char* DoneFlag;
    // What the button runs once its checks pass; the map it edits (empty
    // for the other buttons).
    const char* Runs;
    const char* EditsMap;
};

// Every button of the four pages, in the order each page lays them out.
const std::vector<Step>& Steps();
const Step* FindStep(int id);
StepState Evaluate(const Step& step, const ProjectState& project);

// The message of the first check that fails before a button runs its step,
// or "" when it may run.
std::string CheckBeforeRun(int id, const ProjectState& project);

// The two-line script that starts editing a map with a one-pixel brush.
std::string EditScript(const std::string& map);
// The one-line script that reads or sets an op flag.
std::string GetFlagScript(const std::string& flag);
std::string SetFlagScript(const std::string& flag);
} // namespace wizard
