// The project comes from the caller.
bool Step(CMapGroup& group)
{
    return group.Calc().IsBusy();
}
struct Run
{
    CMapGroup& Group; // a field of that name is no look-up
};
bool Use(Run& run)
{
    CMapGroup* Group = &run.Group;
    return Group != nullptr;
}
