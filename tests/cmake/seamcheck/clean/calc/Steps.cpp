// The project comes from the caller.
bool Step(CMapGroup& group)
{
    return group.Calc().IsBusy();
}
