// Reports whether a project exists, by looking it up rather than taking it from the caller.
bool Flood()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup != nullptr;
}
